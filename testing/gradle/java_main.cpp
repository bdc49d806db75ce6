// Stand-in `java` of the stand-in JDK: answers -version the way a JDK 17 does.
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "-version") {
    std::cerr << "openjdk version \"17.0.9\" 2023-10-17\nOpenJDK Runtime Environment (build 17.0.9+9)\n"
                 "OpenJDK 64-Bit Server VM (build 17.0.9+9, mixed mode, sharing)\n";
    return 0;
  }
  std::cerr << "stand-in java: only -version is supported\n";
  return 2;
}
