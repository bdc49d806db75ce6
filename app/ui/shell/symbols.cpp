/*
 * Turns dotted symbol names such as "doc.on.doc" into underscore-style glyph names such as
 * "content_copy". The table is built once, on first use, and each lookup goes through it. A name
 * the table does not hold gives none, so the caller decides what to show instead.
 */
#include "app/ui/shell/symbols.hpp"

namespace quarnel::ui::shell {

// The std::less<> comparator lets find() take a std::string_view directly, without building a
// std::string for each lookup.
const std::map<std::string, std::string, std::less<>>& symbolTable() {
  // Values may repeat: "gear" and "gearshape" both give "settings", so the table cannot be read
  // backwards.
  static const std::map<std::string, std::string, std::less<>> table = {
      {"wrench.and.screwdriver.fill", "build"},
      {"info.circle.fill", "info"},
      {"apple.logo", "phone_iphone"},
      {"cpu", "memory"},
      {"checkmark.circle.fill", "check_circle"},
      {"circle", "radio_button_unchecked"},
      {"xmark.circle.fill", "cancel"},
      {"hammer.fill", "handyman"},
      {"terminal.fill", "terminal"},
      {"doc.text.fill", "description"},
      {"iphone.gen3", "smartphone"},
      {"arrow.up.right.square", "open_in_new"},
      {"arrow.down.circle", "download"},
      {"doc.on.doc", "content_copy"},
      {"checkmark", "check"},
      {"sparkles", "auto_awesome"},
      {"network", "lan"},
      {"lock.shield.fill", "security"},
      {"chevron.down", "expand_more"},
      {"chevron.up", "expand_less"},
      {"arrow.down.circle.fill", "download_for_offline"},
      {"exclamationmark.triangle.fill", "warning"},
      {"exclamationmark.octagon.fill", "report"},
      {"xmark", "close"},
      {"folder.fill", "folder"},
      {"folder", "folder_open"},
      {"eye.fill", "visibility"},
      {"rectangle.stack.badge.plus", "library_add"},
      {"gearshape", "settings"},
      {"folder.badge.gearshape", "settings_applications"},
      {"calendar.badge.clock", "event_repeat"},
      {"person.crop.circle", "account_circle"},
      {"envelope.fill", "email"},
      {"envelope", "mail_outline"},
      {"gear", "settings"},
      {"rectangle.portrait.and.arrow.right", "exit_to_app"},
      {"rectangle.badge.sparkles", "auto_awesome"},
      {"exclamationmark.circle.fill", "error"},
      {"pause.circle.fill", "pause_circle"},
      {"play.fill", "play_arrow"},
      {"pause.fill", "pause"},
      {"stop.fill", "stop"},
      {"wand.and.stars", "auto_fix_high"},
  };
  return table;
}

// The match is exact, with no fallback from a ".fill" name to the plain one: "folder.fill" gives
// "folder", while "folder" gives "folder_open".
std::optional<std::string> symbolGlyph(std::string_view symbol) {
  auto found = symbolTable().find(symbol);
  if (found == symbolTable().end()) return std::nullopt;
  return found->second;
}

}  // namespace quarnel::ui::shell
