// The text-recognition quality benchmark's driver (bench/ocr_quality.sh runs it):
//   ocr_quality capture <screens.json> <bench folder> <out folder>
//     renders each screen in headless Chromium at 1080 × 2400 (density 2.625) and keeps its
//     screenshot and the page's visible words with their boxes (the ground truth), less those
//     whose letters do not stand out from the pixels around them;
//   ocr_quality score <out folder> [rounds]
//     reads every kept screenshot with VisionService::recognizeText and with one plain
//     Tesseract pass, interleaved, and prints word recall and precision by category and the
//     time per screen of both; where a screen names labels shown once, whole, on their own line,
//     whether the tap road's text decision settles each without the AI; and writes each screen
//     with the truth and the reading drawn over it to <out folder>/marked/.
// The browser runs in the network namespace the script gives it: pages come from file://.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/automation/tap/tap_text_match.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "app/vision/vision_service.hpp"
#include "base/base64.hpp"
#include "testing/browser_device/devtools_client.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using quarnel::testing::browser::DevToolsClient;

namespace {

constexpr int kWidth = 1080, kHeight = 2400;
constexpr double kDensity = 2.625;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// ---- capture ----

class Browser {
 public:
  explicit Browser(const fs::path& profile) : profile_(profile) {
    fs::remove_all(profile_);
    fs::create_directories(profile_);
    std::vector<std::string> words{"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--disable-dev-shm-usage", "--user-data-dir=" + profile_.string(),
                                   "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                                   "--hide-scrollbars", "--no-first-run", "--no-default-browser-check",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--disable-extensions", "--allow-file-access-from-files", "about:blank"};
    if (const char* path = std::getenv("QUARNEL_CHROMIUM")) words[0] = path;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start Chromium: fork failed");
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::ifstream in(profile_ / "DevToolsActivePort");
      std::string port, path;
      if (std::getline(in, port) && std::getline(in, path) && path.starts_with("/")) {
        client_ = std::make_unique<DevToolsClient>(std::stoi(port), path);
        break;
      }
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) throw std::runtime_error("Chromium ended before it listened");
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("Chromium did not listen within 60 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Browser() {
    client_.reset();
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(profile_, ignored);
  }
  DevToolsClient& client() { return *client_; }

 private:
  fs::path profile_;
  pid_t pid_ = -1;
  std::unique_ptr<DevToolsClient> client_;
};

class Page {
 public:
  explicit Page(DevToolsClient& client) : client_(client) {
    target_ = client.call("Target.createTarget", {{"url", "about:blank"}}).at("targetId");
    session_ = client.call("Target.attachToTarget", {{"targetId", target_}, {"flatten", true}}).at("sessionId");
    call("Page.enable");
    call("Emulation.setDeviceMetricsOverride", {{"width", static_cast<int>(kWidth / kDensity)},
                                                {"height", static_cast<int>(kHeight / kDensity)},
                                                {"deviceScaleFactor", kDensity},
                                                {"mobile", false}});
  }
  ~Page() {
    try {
      client_.call("Target.closeTarget", {{"targetId", target_}});
    } catch (...) {
    }
  }
  json call(const std::string& method, const json& params = json::object()) {
    return client_.call(method, params, session_);
  }
  json evaluate(const std::string& expression) {
    auto result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.contains("exceptionDetails")) throw std::runtime_error("page script failed: " + result["exceptionDetails"].dump());
    return result.at("result").value("value", json());
  }
  void waitFor(const std::string& selector) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!evaluate("!!document.querySelector(" + json(selector).dump() + ")").get<bool>()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("nothing matched " + selector);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void settle() {
    // Two animation frames after the fonts have loaded and transitions ended.
    evaluate("document.fonts.ready.then(() => new Promise(r => setTimeout(r, 400)))"
             ".then(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))))");
  }

 private:
  DevToolsClient& client_;
  std::string target_, session_;
};

void typeInto(Page& page, const std::string& selector, const std::string& text, bool enter) {
  page.evaluate("document.querySelector(" + json(selector).dump() + ").focus()");
  page.call("Input.insertText", {{"text", text}});
  if (!enter) return;
  for (const char* type : {"keyDown", "keyUp"})
    page.call("Input.dispatchKeyEvent", {{"type", type}, {"key", "Enter"}, {"code", "Enter"}, {"text", "\r"},
                                         {"windowsVirtualKeyCode", 13}, {"nativeVirtualKeyCode", 13}});
}

// Whether the screenshot's pixels in a box (CSS pixels) differ by enough for letters to show:
// the largest difference of one colour channel between its lightest and darkest pixels, the box
// less a pixel each side (antialiasing of what borders it).
bool standsOut(const cv::Mat& bgra, const json& box) {
  constexpr int kLeastDifference = 24;
  const cv::Rect screen(0, 0, bgra.cols, bgra.rows);
  const cv::Rect inside = cv::Rect(static_cast<int>(std::floor(box["x"].get<double>() * kDensity)) + 1,
                                   static_cast<int>(std::floor(box["y"].get<double>() * kDensity)) + 1,
                                   static_cast<int>(box["w"].get<double>() * kDensity) - 2,
                                   static_cast<int>(box["h"].get<double>() * kDensity) - 2) &
                          screen;
  if (inside.width < 2 || inside.height < 2) return false;
  std::vector<cv::Mat> channels;
  cv::split(bgra(inside), channels);
  for (int c = 0; c < 3; ++c) {
    double least = 0, most = 0;
    cv::minMaxLoc(channels[c], &least, &most);
    if (most - least >= kLeastDifference) return true;
  }
  return false;
}

int capture(const fs::path& screensFile, const fs::path& benchDir, const fs::path& outDir) {
  const json screens = json::parse(readFile(screensFile)).at("screens");
  const std::string truthScript = readFile(benchDir / "ocr_pages" / "truth.js");
  fs::create_directories(outDir);
  Browser browser(outDir / "profile");
  for (const auto& screen : screens) {
    const std::string name = screen.at("name");
    Page page(browser.client());
    const fs::path file = fs::absolute(benchDir / screen.at("url").get<std::string>().substr(0, screen["url"].get<std::string>().find('#')));
    if (!fs::exists(file)) throw std::runtime_error(name + ": " + file.string() + " is missing (run npm ci in bench/ocr_apps)");
    const auto hash = screen["url"].get<std::string>().find('#');
    const std::string url = "file://" + file.string() + (hash == std::string::npos ? "" : screen["url"].get<std::string>().substr(hash));
    page.call("Page.navigate", {{"url", url}});
    page.waitFor("body");
    page.evaluate("new Promise(r => document.readyState === 'complete' ? r() : addEventListener('load', () => r()))");
    if (screen.contains("waitFor")) page.waitFor(screen["waitFor"]);
    page.settle();
    for (const auto& step : screen.value("steps", json::array())) {
      if (step.contains("type")) typeInto(page, step["type"], step.at("text"), step.value("enter", false));
      if (step.contains("eval")) page.evaluate(step["eval"].get<std::string>());
      if (step.contains("waitFor")) page.waitFor(step["waitFor"]);
      page.settle();
    }
    if (screen.contains("scrollY")) page.evaluate("scrollTo(0, " + std::to_string(screen["scrollY"].get<int>()) + ")");
    page.settle();
    // Blink draws the caret on and off: the screenshot is taken without it.
    page.evaluate("document.activeElement && document.activeElement.style && (document.activeElement.style.caretColor = 'transparent')");
    page.settle();
    const json before = page.evaluate(truthScript);
    // The viewport as it is (a clip would make the browser lay the page out anew at the clip's
    // size), padded to the screen where the CSS viewport is a fraction of a pixel smaller.
    auto shot = page.call("Page.captureScreenshot", {{"format", "png"}});
    // Words that moved while the screenshot was taken (a transition still running) are in no
    // one place: only those that stood still are ground truth.
    const json after = page.evaluate(truthScript);
    json truth = json::array();
    for (const auto& word : before)
      for (const auto& same : after)
        if (same["text"] == word["text"] && std::abs(same["x"].get<double>() - word["x"].get<double>()) < 1 &&
            std::abs(same["y"].get<double>() - word["y"].get<double>()) < 1) {
          truth.push_back(word);
          break;
        }
    auto png = quarnel::base::decodeBase64(shot.at("data").get<std::string>());
    if (!png) throw std::runtime_error(name + ": the screenshot is not base64");
    auto image = quarnel::vision::ImageUtils::imageFromData(*png);
    if (!image || image->pixels.cols > kWidth || image->pixels.rows > kHeight || image->pixels.cols < kWidth - 3 ||
        image->pixels.rows < kHeight - 3)
      throw std::runtime_error(name + ": the screenshot is not " + std::to_string(kWidth) + " × " + std::to_string(kHeight));
    if (image->pixels.cols != kWidth || image->pixels.rows != kHeight) {
      cv::Mat padded;
      cv::copyMakeBorder(image->pixels, padded, 0, kHeight - image->pixels.rows, 0, kWidth - image->pixels.cols,
                         cv::BORDER_REPLICATE);
      png = quarnel::vision::ImageUtils::pngData(quarnel::vision::Image{padded});
    }
    // A word whose letters do not stand out from what is around them on the screenshot (text in
    // the colour of its background, a placeholder as pale as its field) is no word a person sees.
    const std::size_t seenBefore = truth.size();
    truth.erase(std::remove_if(truth.begin(), truth.end(), [&](json& word) {
                  if (word.value("ignore", false)) return false;
                  const json ink = word.contains("ink") ? word["ink"] : word;
                  word.erase("ink");
                  return !standsOut(image->pixels, ink);
                }),
                truth.end());
    const std::size_t unseen = seenBefore - truth.size();
    for (auto& word : truth) {  // CSS pixels to normalised screen coordinates
      word["x"] = word["x"].get<double>() * kDensity / kWidth;
      word["w"] = word["w"].get<double>() * kDensity / kWidth;
      word["y"] = word["y"].get<double>() * kDensity / kHeight;
      word["h"] = word["h"].get<double>() * kDensity / kHeight;
    }
    writeFile(outDir / (name + ".png"), *png);
    writeFile(outDir / (name + ".json"), truth.dump(1));
    if (screen.contains("labels")) writeFile(outDir / (name + ".labels.json"), screen["labels"].dump());
    std::cout << name << ": " << truth.size() << " visible words, " << before.size() - truth.size() - unseen
              << " moving, " << unseen << " not standing out\n";
  }
  return 0;
}

// ---- score ----

std::string folded(const std::string& word) {
  std::string out;
  for (unsigned char c : word)
    if (std::isalnum(c) || c >= 0x80) out += static_cast<char>(std::tolower(c));
  return out;
}

struct Box {
  double x, y, w, h;
  bool holdsCentreOf(const Box& o, double slack) const {
    const double cx = o.x + o.w / 2, cy = o.y + o.h / 2, s = slack * h;
    return cx >= x - s && cx <= x + w + s && cy >= y - s && cy <= y + h + s;
  }
};

// A word as read, cut where the ground truth cuts the page's text (truth.js: runs of letters and
// digits), each piece with its share of the word's box by its place among the word's characters.
// The reader's words end only at spaces and punctuation, so "limit=20" is one word it reads
// right, and the truth's two words "limit" and "20".
std::vector<std::pair<std::string, Box>> piecesOf(const std::string& word, const Box& box) {
  std::vector<std::pair<std::string, Box>> pieces;
  std::size_t characters = 0;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // first character, count
  std::string current;
  std::size_t start = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = word[i];
    if ((c & 0xC0) == 0x80) continue;  // inside a character
    const std::size_t next = [&] { std::size_t j = i + 1; while (j < word.size() && (word[j] & 0xC0) == 0x80) ++j; return j; }();
    const bool letter = std::isalnum(c) || c >= 0x80;
    if (letter) {
      if (current.empty()) start = characters;
      current += folded(word.substr(i, next - i));
    } else if (!current.empty()) {
      runs.emplace_back(start, characters - start);
      pieces.push_back({std::move(current), box});
      current.clear();
    }
    ++characters;
  }
  if (!current.empty()) {
    runs.emplace_back(start, characters - start);
    pieces.push_back({std::move(current), box});
  }
  if (pieces.size() < 2) return pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const double share = box.w / static_cast<double>(characters);
    pieces[i].second = {box.x + share * static_cast<double>(runs[i].first), box.y, share * static_cast<double>(runs[i].second), box.h};
  }
  return pieces;
}

struct Tally {
  int truth = 0, found = 0;
};

double millisecondsOf(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The tap road's text decision on a screen's labels that stand once, whole, on their own line
// (a screen's "labels" in screens.json): on the grid the road builds, whether text alone decides
// each, by whole tiles alone and with the lines of larger elements.
struct Decisions {
  int labels = 0, byTiles = 0, byLines = 0;
};

void decideLabels(quarnel::vision::VisionService& vision, const quarnel::vision::Image& image, const json& labels,
                  const std::string& screen, Decisions& decisions, std::vector<std::string>& misses) {
  using namespace quarnel;
  auto [annotated, lines] = vision.recognizeText(image);
  vision.detectContours(annotated, lines, {0, 0, 1, 1});
  auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(image, vision.detectContoursObservations.value(), 1000,
                                                           vision::ImageUtils::kNoScreenBackingScaleFactor);
  if (!tiles) throw std::runtime_error(screen + ": no tile grid");
  auto kept = automation::filterContainerTiles(*tiles, automation::kContainerThreshold).kept;
  const vision::OCRContourFilter filter;
  for (const auto& label : labels) {
    const std::string text = label;
    ++decisions.labels;
    const auto byTiles = automation::decideByWholeLabel(filter.filter(kept, "'" + text + "'"), text);
    bool onLine = false;
    const auto byLines = automation::decideTapByText(kept, text, filter, onLine);
    decisions.byTiles += byTiles.exact ? 1 : 0;
    decisions.byLines += byLines.exact ? 1 : 0;
    if (!byLines.exact)
      misses.push_back(screen + " [not decided by text] " + text + (byLines.finding ? ": " + *byLines.finding : ""));
  }
}

int score(const fs::path& outDir, int rounds) {
  std::vector<fs::path> pngs;
  for (const auto& entry : fs::directory_iterator(outDir))
    if (entry.path().extension() == ".png") pngs.push_back(entry.path());
  std::sort(pngs.begin(), pngs.end());
  if (pngs.empty()) throw std::runtime_error("no screens in " + outDir.string() + ": run the capture first");

  quarnel::vision::VisionService vision;
  tesseract::TessBaseAPI plain;
  if (plain.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) throw std::runtime_error("no English recognition data");
  plain.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  plain.SetVariable("debug_file", "/dev/null");
  std::map<std::string, Tally> byCategory;
  Tally overall;
  // By app: the screen's name up to its first '-' ("api-top" is the API browser's).
  struct AppTally {
    Tally words;
    int read = 0, correct = 0;
    double oursMs = 0, plainMs = 0;
    std::map<std::string, Tally> byCategory;
  };
  std::map<std::string, AppTally> byApp;
  int ocrWords = 0, ocrCorrect = 0;
  std::vector<double> oursMs, plainMs;
  std::vector<std::string> misses;
  Decisions decisions;
  vision.recognizeText(readFile(pngs.front()));  // both engines load their models before timing
  for (const auto& pngPath : pngs) {
    const std::string png = readFile(pngPath);
    const json truth = json::parse(readFile(fs::path(pngPath).replace_extension(".json")));
    auto image = quarnel::vision::ImageUtils::imageFromData(png);
    cv::Mat gray;
    cv::cvtColor(image->pixels, gray, cv::COLOR_BGRA2GRAY);
    std::vector<quarnel::vision::OCRResult> lines;
    std::vector<double> ours, bare;
    // Interleaved: each round times both readers one after the other, so load on the machine
    // falls on both alike.
    for (int round = 0; round < rounds; ++round) {
      ours.push_back(millisecondsOf([&] { lines = vision.recognizeText(png).second; }));
      bare.push_back(millisecondsOf([&] {
        plain.SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
        plain.Recognize(nullptr);
        plain.Clear();
      }));
    }
    oursMs.push_back(median(ours));
    plainMs.push_back(median(bare));
    if (const auto labelsFile = fs::path(pngPath).replace_extension(".labels.json"); fs::exists(labelsFile))
      decideLabels(vision, *image, json::parse(readFile(labelsFile)), pngPath.stem().string(), decisions, misses);
    AppTally& app = byApp[pngPath.stem().string().substr(0, pngPath.stem().string().find('-'))];
    app.oursMs += median(ours);
    app.plainMs += median(bare);

    struct Read {
      std::string text;
      Box box;
    };
    std::vector<Read> reads;
    for (const auto& line : lines)
      for (const auto& word : line.wordRects)
        for (const auto& [piece, box] : piecesOf(word.word, {word.rect.x, word.rect.y, word.rect.width, word.rect.height}))
          reads.push_back({piece, box});
    std::vector<Box> truthBoxes, ignoredBoxes;
    std::vector<std::string> truthTexts;
    int screenTruth = 0, screenFound = 0;
    // The screen with the ground truth drawn over it, to check it against what a person sees:
    // words read in green, missed in red, ignored (cut) in grey, and words read that are not
    // there in blue.
    cv::Mat marked = image->pixels.clone();
    const auto mark = [&](const Box& b, const cv::Scalar& colour) {
      cv::rectangle(marked, cv::Rect(cv::Point(static_cast<int>(b.x * marked.cols), static_cast<int>(b.y * marked.rows)),
                                     cv::Point(static_cast<int>((b.x + b.w) * marked.cols), static_cast<int>((b.y + b.h) * marked.rows))),
                    colour, 2);
    };
    for (const auto& word : truth) {
      Box box{word["x"], word["y"], word["w"], word["h"]};
      // Cut by the screen's or its field's edge: whatever is read of it there is not counted.
      if (word.value("ignore", false)) {
        ignoredBoxes.push_back(box);
        mark(box, {160, 160, 160, 255});
        continue;
      }
      std::string text = folded(word["text"]);
      truthBoxes.push_back(box);
      truthTexts.push_back(text);
      const bool found = std::any_of(reads.begin(), reads.end(), [&](const Read& r) {
        return r.text == text && box.holdsCentreOf(r.box, 0.5);
      });
      mark(box, found ? cv::Scalar(0, 170, 0, 255) : cv::Scalar(0, 0, 230, 255));
      auto& tally = byCategory[word["category"]];
      auto& appTally = app.byCategory[word["category"]];
      ++appTally.truth;
      ++app.words.truth;
      if (found) ++appTally.found, ++app.words.found;
      ++tally.truth;
      ++overall.truth;
      ++screenTruth;
      if (found) {
        ++tally.found;
        ++overall.found;
        ++screenFound;
      } else {
        misses.push_back(pngPath.stem().string() + " [" + word["category"].get<std::string>() + "] " +
                         word["text"].get<std::string>());
      }
    }
    int screenWrong = 0;
    for (const auto& r : reads) {
      if (std::any_of(ignoredBoxes.begin(), ignoredBoxes.end(), [&](const Box& b) { return b.holdsCentreOf(r.box, 0.5); }) &&
          std::none_of(truthBoxes.begin(), truthBoxes.end(), [&](const Box& b) { return b.holdsCentreOf(r.box, 0.5); }))
        continue;
      ++ocrWords;
      ++app.read;
      bool right = false;
      for (std::size_t i = 0; i < truthBoxes.size() && !right; ++i)
        right = truthTexts[i] == r.text && truthBoxes[i].holdsCentreOf(r.box, 0.5);
      if (right)
        ++ocrCorrect, ++app.correct;
      else {
        ++screenWrong;
        mark(r.box, {230, 90, 0, 255});
        misses.push_back(pngPath.stem().string() + " [extra] " + r.text);
      }
    }
    fs::create_directories(outDir / "marked");
    if (auto markedPng = quarnel::vision::ImageUtils::pngData(quarnel::vision::Image{marked}))
      writeFile(outDir / "marked" / pngPath.filename(), *markedPng);
    std::printf("%-18s words %3d  read %3d  extra %3d  ours %7.1f ms  plain %7.1f ms\n", pngPath.stem().c_str(),
                screenTruth, screenFound, screenWrong, median(ours), median(bare));
  }
  std::printf("\n%-22s %6s %6s %8s\n", "category", "words", "read", "recall");
  for (const auto& [name, tally] : byCategory)
    std::printf("%-22s %6d %6d %7.1f %%\n", name.c_str(), tally.truth, tally.found, 100.0 * tally.found / std::max(1, tally.truth));
  std::printf("%-22s %6d %6d %7.1f %%\n", "overall", overall.truth, overall.found,
              100.0 * overall.found / std::max(1, overall.truth));
  std::printf("precision %.1f %% (%d of %d words read are on the screen there)\n",
              100.0 * ocrCorrect / std::max(1, ocrWords), ocrCorrect, ocrWords);
  std::printf("\n%-8s %6s %6s %8s %10s %8s   recall by category\n", "app", "words", "read", "recall", "precision",
              "time");
  for (const auto& [name, app] : byApp) {
    std::printf("%-8s %6d %6d %7.1f %% %8.1f %% %7.2f \u00d7  ", name.c_str(), app.words.truth, app.words.found,
                100.0 * app.words.found / std::max(1, app.words.truth), 100.0 * app.correct / std::max(1, app.read),
                app.oursMs / std::max(1e-9, app.plainMs));
    for (const auto& [category, tally] : app.byCategory)
      std::printf(" %s %d/%d", category.c_str(), tally.found, tally.truth);
    std::printf("\n");
  }
  if (decisions.labels > 0)
    std::printf("\ntaps decided by text alone, of %d labels shown once, whole, on their own line: %d by whole tiles "
                "alone, %d with the lines of larger elements\n",
                decisions.labels, decisions.byTiles, decisions.byLines);
  double ours = 0, bare = 0;
  for (double v : oursMs) ours += v;
  for (double v : plainMs) bare += v;
  std::printf("time per screen (median of %d rounds, mean over screens): recognizeText %.1f ms, plain pass %.1f ms, "
              "ratio %.2f; per-screen ratio min %.2f max %.2f\n",
              rounds, ours / oursMs.size(), bare / plainMs.size(), ours / std::max(1e-9, bare),
              [&] { double m = 1e9; for (std::size_t i = 0; i < oursMs.size(); ++i) m = std::min(m, oursMs[i] / plainMs[i]); return m; }(),
              [&] { double m = 0; for (std::size_t i = 0; i < oursMs.size(); ++i) m = std::max(m, oursMs[i] / plainMs[i]); return m; }());
  writeFile(outDir / "misses.txt", [&] {
    std::string text;
    for (const auto& m : misses) text += m + "\n";
    return text;
  }());
  plain.End();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "capture" && argc == 5) return capture(argv[2], argv[3], argv[4]);
    if (mode == "score" && (argc == 3 || argc == 4)) return score(argv[2], argc == 4 ? std::stoi(argv[3]) : 3);
    std::cerr << "usage: ocr_quality capture <screens.json> <bench folder> <out folder>\n"
                 "       ocr_quality score <out folder> [rounds]\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "ocr_quality: " << e.what() << "\n";
    return 1;
  }
}
