/*
 * Reads the update feed in one forward pass and turns it into a flat list of releases, one per
 * usable enclosure. parseUpdateFeed walks from the root to the channels and hands its reader to
 * readItem at each item, which appends to the shared list. Each step must leave the reader on the
 * end of the element it began on, or the next readNextStartElement would take up the wrong
 * element. An incomplete item is dropped quietly, while a malformed document throws and discards
 * what was collected.
 */
#include "app/ui/qt/shell/update_feed.hpp"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <charconv>

namespace quarnel::ui::qt {

namespace {

// Elements are matched by this address and not by their prefix, so a feed may bind another prefix
// to it.
const QString& feedNamespace() {
  static const QString text = QString::fromUtf8(kUpdateFeedNamespace.data(), static_cast<qsizetype>(kUpdateFeedNamespace.size()));
  return text;
}

// The whole trimmed text must be one number in range: " 57 " gives 57, while "57a", "+57", an
// empty text or an overflowing value gives nothing. "-1" is read for a signed type and refused for
// an unsigned one.
template <typename Number>
std::optional<Number> decimal(const QString& text) {
  auto bytes = text.trimmed().toStdString();
  Number value{};
  auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  if (bytes.empty() || error != std::errc() || end != bytes.data() + bytes.size()) return std::nullopt;
  return value;
}

struct Enclosure {
  std::string url, platform, signature;
  std::optional<std::uint64_t> length;
};

// Reads one <item>; the reader stands on its start and ends on its end.
void readItem(QXmlStreamReader& reader, std::vector<shell::UpdateFeedItem>& into) {
  // Gathered first and judged after the loop, because an enclosure may come before the version and
  // build it belongs to.
  std::optional<std::string> version;
  std::optional<std::int64_t> build;
  std::vector<Enclosure> enclosures;
  while (reader.readNextStartElement()) {
    const bool ours = reader.namespaceUri() == feedNamespace();
    if (ours && reader.name() == QStringLiteral("version")) {
      version = reader.readElementText().trimmed().toStdString();
    } else if (ours && reader.name() == QStringLiteral("build")) {
      build = decimal<std::int64_t>(reader.readElementText());
    } else if (reader.namespaceUri().isEmpty() && reader.name() == QStringLiteral("enclosure")) {
      const auto attributes = reader.attributes();
      Enclosure enclosure;
      enclosure.url = attributes.value(QStringLiteral("url")).toString().trimmed().toStdString();
      enclosure.platform = attributes.value(feedNamespace(), QStringLiteral("platform")).toString().trimmed().toStdString();
      enclosure.signature = attributes.value(feedNamespace(), QStringLiteral("signature")).toString().trimmed().toStdString();
      // A length that is no number makes the size check meaningless: that enclosure is out.
      bool lengthReadable = true;
      // A missing length is accepted and stays empty.
      if (attributes.hasAttribute(QStringLiteral("length"))) {
        enclosure.length = decimal<std::uint64_t>(attributes.value(QStringLiteral("length")).toString());
        lengthReadable = enclosure.length.has_value();
      }
      if (lengthReadable) enclosures.push_back(std::move(enclosure));
      reader.skipCurrentElement();
    } else {
      reader.skipCurrentElement();
    }
  }
  // Build 0 passes and -1 does not.
  if (!version || version->empty() || !build || *build < 0) return;
  for (auto& enclosure : enclosures) {
    if (enclosure.url.empty() || enclosure.signature.empty()) continue;
    // Version and build are copied, since each further enclosure of the item needs them again.
    into.push_back({*version, *build, std::move(enclosure.platform), std::move(enclosure.url), enclosure.length,
                    std::move(enclosure.signature)});
  }
}

}  // namespace

std::vector<shell::UpdateFeedItem> parseUpdateFeed(std::string_view feed) {
  QXmlStreamReader reader(QByteArray(feed.data(), static_cast<qsizetype>(feed.size())));
  std::vector<shell::UpdateFeedItem> items;
  if (!reader.readNextStartElement() || reader.name() != QStringLiteral("rss")) {
    if (reader.hasError()) throw shell::UpdateFeedError("not XML: " + reader.errorString().toStdString());
    throw shell::UpdateFeedError("not an RSS feed");
  }
  bool channel = false;
  while (reader.readNextStartElement()) {
    if (reader.name() != QStringLiteral("channel")) {
      reader.skipCurrentElement();
      continue;
    }
    channel = true;
    while (reader.readNextStartElement()) {
      if (reader.name() == QStringLiteral("item")) {
        readItem(reader, items);
      } else {
        reader.skipCurrentElement();
      }
    }
  }
  // The whole text must be well-formed: a feed cut short is not read as a shorter list.
  while (!reader.atEnd()) reader.readNext();
  // An XML error inside the loops above only ends them, so it surfaces here.
  if (reader.hasError()) {
    throw shell::UpdateFeedError("not well-formed XML at line " + std::to_string(reader.lineNumber()) + ": " +
                                 reader.errorString().toStdString());
  }
  // A channel without items is valid and gives an empty list.
  if (!channel) throw shell::UpdateFeedError("the feed has no channel");
  return items;
}

}  // namespace quarnel::ui::qt
