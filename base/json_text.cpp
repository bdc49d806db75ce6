#include "base/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_streaming.hpp"
#include "base/utf8.hpp"

namespace quarnel::base {
namespace {

// Where the writer's text goes: the string that becomes the whole document, or, given a sink,
// a buffer handed to the sink whenever it holds a chunk, so that a large document (or one
// large string in it) is never held whole.
class JsonOut {
 public:
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  explicit JsonOut(std::string& text, const JsonSink* sink = nullptr) : text_(text), sink_(sink) {}

  void push_back(char c) { text_.push_back(c); }
  JsonOut& operator+=(std::string_view piece) {
    text_.append(piece);
    return *this;
  }
  void pad(std::size_t count) { text_.append(count, ' '); }
  // Called between pieces: a full buffer goes to the sink.
  void pass() {
    if (sink_ && text_.size() >= kChunkBytes) flush();
  }
  void flush() {
    if (!sink_ || text_.empty()) return;
    (*sink_)(text_);
    text_.clear();
  }

 private:
  std::string& text_;
  const JsonSink* sink_;
};

// Bytes that stand for themselves in a JSON string.
bool isPlain(unsigned char c, bool escapeSlashes) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && !(c == '/' && escapeSlashes);
}

void appendEscapedString(JsonOut& out, const std::string& text, bool escapeSlashes) {
  // Runs of plain bytes go in one append each, a bounded one, so that a piece handed to a
  // sink stays near its chunk.
  constexpr std::size_t kMaxRun = 1024;
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.pass();
    std::size_t run = i;
    while (run < text.size() && run - i < kMaxRun && isPlain(static_cast<unsigned char>(text[run]), escapeSlashes)) ++run;
    if (run > i) {
      out += std::string_view(text).substr(i, run - i);
      i = run - 1;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A document must stay readable by every peer: bytes that are not UTF-8 are written as
      // U+FFFD, the way a text type that repairs its input would have held them.
      std::size_t length = decodeUtf8(text, i).length;
      if (length == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out += std::string_view(text).substr(i, length);
        i += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;  // a slash that is plain went with its run
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
        out += buffer;
      }
    }
  }
  out.push_back('"');
}

class Writer {
 public:
  Writer(JsonStyle style, JsonOut& out) : style_(style), out_(out) {}

  void write(const nlohmann::json& value, int depth) {
    out_.pass();
    switch (value.type()) {
      case nlohmann::json::value_t::null: out_ += "null"; return;
      case nlohmann::json::value_t::boolean: out_ += value.get<bool>() ? "true" : "false"; return;
      case nlohmann::json::value_t::number_integer: out_ += std::to_string(value.get<std::int64_t>()); return;
      case nlohmann::json::value_t::number_unsigned: out_ += std::to_string(value.get<std::uint64_t>()); return;
      case nlohmann::json::value_t::number_float: out_ += formatJsonDouble(value.get<double>()); return;
      case nlohmann::json::value_t::string:
        appendEscapedString(out_, value.get_ref<const std::string&>(), style_.escapeSlashes);
        return;
      case nlohmann::json::value_t::array: writeArray(value, depth); return;
      case nlohmann::json::value_t::object: writeObject(value, depth); return;
      case nlohmann::json::value_t::binary:
      case nlohmann::json::value_t::discarded: break;
    }
    throw JsonWriteError("JSON value of an unsupported kind cannot be written");
  }

 private:
  void newline(int depth) {
    out_.push_back('\n');
    out_.pad(static_cast<std::size_t>(depth) * 2);
  }

  void writeArray(const nlohmann::json& value, int depth) {
    out_.push_back('[');
    if (style_.pretty) out_.push_back('\n');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out_ += style_.pretty ? ",\n" : ",";
      first = false;
      if (style_.pretty) out_.pad(static_cast<std::size_t>(depth + 1) * 2);
      write(element, depth + 1);
    }
    if (style_.pretty) newline(depth);
    out_.push_back(']');
  }

  void writeObject(const nlohmann::json& value, int depth) {
    out_.push_back('{');
    if (style_.pretty) out_.push_back('\n');
    bool first = true;
    // nlohmann keeps object members in a std::map: iteration is already sorted by key bytes.
    for (const auto& [key, member] : value.items()) {
      if (!first) out_ += style_.pretty ? ",\n" : ",";
      first = false;
      if (style_.pretty) out_.pad(static_cast<std::size_t>(depth + 1) * 2);
      appendEscapedString(out_, key, style_.escapeSlashes);
      out_ += style_.pretty ? " : " : ":";
      write(member, depth + 1);
    }
    if (style_.pretty) newline(depth);
    out_.push_back('}');
  }

  JsonStyle style_;
  JsonOut& out_;
};

}  // namespace

std::string formatJsonDouble(double value) {
  if (!std::isfinite(value)) throw JsonWriteError("Unable to write a JSON number that is not finite: " + std::to_string(value));
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Shortest round-trip digits in scientific form, then laid out the way the original platform
  // prints a double: plain decimals for exponents -4..15, otherwise d.ddde±XX.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, result.ptr);
  auto ePos = scientific.find('e');
  std::string mantissa = scientific.substr(0, ePos);
  int exponent = std::stoi(scientific.substr(ePos + 1));
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);

  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
      out += '.';
      out += digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  char expText[16];
  std::snprintf(expText, sizeof expText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += expText;
  return out;
}

std::string writeJson(const nlohmann::json& value, JsonStyle style) {
  std::string text;
  JsonOut out(text);
  Writer(style, out).write(value, 0);
  return text;
}

void writeJson(const nlohmann::json& value, JsonStyle style, const JsonSink& sink) {
  std::string buffer;
  JsonOut out(buffer, &sink);
  Writer(style, out).write(value, 0);
  out.flush();
}

namespace {

std::string tooDeepDescription() { return "JSON nesting is deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

// Refuses nesting deeper than kMaxJsonDepth before the document is parsed: our own walkers
// (and the library's) recurse, and a hostile document could drive them into a stack overflow.
// Brackets inside strings do not count. Text that is not JSON is the parser's to refuse.
void refuseDeepNesting(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        throw JsonParseError(tooDeepDescription());
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

}  // namespace

nlohmann::json parseJson(std::string_view text) {
  refuseDeepNesting(text);
  // The plain parser: a parser callback makes the library look through a container's members
  // for a discarded one after each member that is an object or array, which costs a long
  // array of records the square of its length.
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& error) {
    throw JsonParseError(std::string("Malformed JSON: ") + error.what());
  }
}

namespace {

using Json = nlohmann::json;

// Builds one document from the parser's events, as the library's own reader does (a key given
// twice keeps its last value).
class DocumentBuilder {
 public:
  explicit DocumentBuilder(Json& root) : root_(root) {}

  void value(Json value) { place(std::move(value)); }
  void open(Json::value_t type) { open_.push_back(place(Json(type))); }
  void close() { open_.pop_back(); }
  void key(const std::string& key) { slot_ = &(*open_.back())[key]; }

 private:
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
};

// The events of the whole document go to its builder, but those of the streamed array's
// elements go to a builder of their own, one element at a time.
class StreamingArrayReader {
 public:
  StreamingArrayReader(std::string_view key, const std::function<void(Json&&)>& element)
      : key_(key), element_(element) {}

  Json take() { return std::move(document_); }

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool value) { return scalar(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
  bool string(Json::string_t& value) { return scalar(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return scalar(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::value_t::object, false); }
  bool start_array(std::size_t) { return open(Json::value_t::array, true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& key) {
    if (!streaming_) {
      nextIsStreamed_ = depth_ == 1 && key == key_;
      whole_.key(key);
    } else if (element_) {
      item_.key(key);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    throw JsonParseError(std::string("Malformed JSON: ") + error.what());
  }

 private:
  bool scalar(Json value) {
    if (!streaming_) {
      nextIsStreamed_ = false;
      whole_.value(std::move(value));
    } else {
      if (element_) item_.value(std::move(value));
      if (itemDepth_ == 0) deliver();
    }
    return true;
  }
  bool open(Json::value_t type, bool isArray) {
    // Read from a stream, the document cannot be looked through for its depth beforehand.
    if (depth_ + itemDepth_ >= kMaxJsonDepth) throw JsonParseError(tooDeepDescription());
    if (!streaming_) {
      streaming_ = isArray && nextIsStreamed_;
      nextIsStreamed_ = false;
      ++depth_;
      whole_.open(type);
    } else {
      ++itemDepth_;
      if (element_) item_.open(type);
    }
    return true;
  }
  bool close() {
    if (streaming_ && itemDepth_ > 0) {
      --itemDepth_;
      if (element_) item_.close();
      if (itemDepth_ == 0) deliver();
      return true;
    }
    streaming_ = false;  // the streamed array itself ends here, as an empty one
    --depth_;
    whole_.close();
    return true;
  }
  void deliver() {
    if (!element_) return;
    element_(std::move(itemRoot_));
    itemRoot_ = Json();
  }

  std::string_view key_;
  const std::function<void(Json&&)>& element_;
  Json document_;
  DocumentBuilder whole_{document_};
  Json itemRoot_;
  DocumentBuilder item_{itemRoot_};
  std::size_t depth_ = 0;
  std::size_t itemDepth_ = 0;
  bool nextIsStreamed_ = false;
  bool streaming_ = false;
};

}  // namespace

Json parseJsonStreamingArray(std::string_view text, std::string_view key, const std::function<void(Json&&)>& element) {
  refuseDeepNesting(text);
  StreamingArrayReader reader(key, element);
  nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  return reader.take();
}

Json parseJsonStreamingArray(std::istream& input, std::string_view key, const std::function<void(Json&&)>& element) {
  StreamingArrayReader reader(key, element);
  nlohmann::json::sax_parse(input, &reader);
  return reader.take();
}

namespace {

// Writes one element of a document's array as it is read, compact, the way Writer writes the
// same element held as a document. That holds only while every object's keys come in strictly
// ascending byte order (the writer sorts them, and keeps one of a repeated key): otherwise the
// reader stops and says it could not.
class ElementWriter {
 public:
  ElementWriter(std::string_view key, std::size_t index, bool escapeSlashes, JsonOut& out)
      : key_(key), index_(index), escapeSlashes_(escapeSlashes), out_(out) {}

  bool written() const { return done_; }

  bool null() { return scalar([&] { out_ += "null"; }); }
  bool boolean(bool value) { return scalar([&] { out_ += value ? "true" : "false"; }); }
  bool number_integer(Json::number_integer_t value) { return scalar([&] { out_ += std::to_string(value); }); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar([&] { out_ += std::to_string(value); }); }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return scalar([&] { out_ += formatJsonDouble(value); });
  }
  bool string(Json::string_t& value) { return scalar([&] { appendEscapedString(out_, value, escapeSlashes_); }); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open('{'); }
  bool start_array(std::size_t) { return open('['); }
  bool end_object() { return close('}'); }
  bool end_array() { return close(']'); }
  bool key(Json::string_t& key) {
    if (open_.empty()) {
      nextIsTheArray_ = depth_ == 1 && key == key_;
      return true;
    }
    auto& open = open_.back();
    if (open.members > 0 && !(open.lastKey < key)) return false;
    if (open.members++ > 0) out_.push_back(',');
    appendEscapedString(out_, key, escapeSlashes_);
    out_.push_back(':');
    open.lastKey = key;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  struct Open {
    bool isObject;
    std::size_t members = 0;
    std::string lastKey;
  };

  // An array's members are separated here; an object's by their keys.
  void separate() {
    auto& open = open_.back();
    if (!open.isObject && open.members++ > 0) out_.push_back(',');
  }
  template <class Write>
  bool scalar(Write write) {
    out_.pass();
    if (!open_.empty()) {
      separate();
      write();
      return true;
    }
    nextIsTheArray_ = false;
    if (!isTheElement()) return true;
    write();
    return finish();
  }
  bool open(char bracket) {
    out_.pass();
    if (!open_.empty()) separate();
    if (!open_.empty() || isTheElement()) {
      out_.push_back(bracket);
      open_.push_back({bracket == '{', 0, {}});
      return true;
    }
    if (bracket == '[' && nextIsTheArray_ && depth_ == 1) inArray_ = true;
    nextIsTheArray_ = false;
    ++depth_;
    return true;
  }
  bool close(char bracket) {
    if (!open_.empty()) {
      open_.pop_back();
      out_.push_back(bracket);
      return open_.empty() ? finish() : true;
    }
    if (inArray_ && depth_ == 2) inArray_ = false;  // the array ended before the element
    --depth_;
    return true;
  }
  // A value that begins outside the element: whether it is the element, counting those of the
  // array that pass.
  bool isTheElement() { return inArray_ && depth_ == 2 && seen_++ == index_; }
  bool finish() {
    done_ = true;
    return false;  // the rest of the document is not needed
  }

  std::string_view key_;
  std::size_t index_;
  bool escapeSlashes_;
  JsonOut& out_;
  std::size_t depth_ = 0;  // open containers outside the element
  std::size_t seen_ = 0;
  bool nextIsTheArray_ = false;
  bool inArray_ = false;
  bool done_ = false;
  std::vector<Open> open_;
};

}  // namespace

bool writeJsonArrayElement(std::istream& input, std::string_view key, std::size_t index, bool escapeSlashes,
                           const JsonSink& sink) {
  std::string buffer;
  JsonOut out(buffer, &sink);
  ElementWriter writer(key, index, escapeSlashes, out);
  try {
    nlohmann::json::sax_parse(input, &writer);
  } catch (const JsonWriteError&) {
    // A number the writer cannot write: the caller's whole-document path says what it does.
  }
  if (!writer.written()) return false;
  out.flush();
  return true;
}

std::optional<nlohmann::json> tryParseJson(std::string_view text) {
  try {
    return parseJson(text);
  } catch (const JsonParseError&) {
    return std::nullopt;
  }
}

}  // namespace quarnel::base
