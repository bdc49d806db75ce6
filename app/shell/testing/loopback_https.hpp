// A loopback HTTPS server for the update checks: a certificate authority and a certificate
// for 127.0.0.1 made for each server, files served by path, and a count of the requests each
// path got. A client trusts it through certificateFile(). Test support only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace quarnel::shell::testing {

struct HttpsAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
};

class LoopbackHttpsServer {
 public:
  LoopbackHttpsServer();
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string origin() const;
  // The PEM file of the server's own authority.
  std::filesystem::path certificateFile() const;

  // Answers GET `path` (the path alone, without the query) so from now on; other paths 404.
  void serve(const std::string& path, HttpsAnswer answer);
  int count(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::shell::testing
