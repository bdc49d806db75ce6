#include "app/ui/shell/symbols.hpp"

namespace quarnel::ui::shell {

const std::map<std::string, std::string, std::less<>>& symbolTable() {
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
      // The step editors, their sheets and the prompt enhancer.
      {"brain.head.profile", "psychology"},
      {"trash", "delete"},
      {"shield.lefthalf.filled", "shield"},
      {"clock.arrow.circlepath", "history"},
      {"square.stack.3d.up", "layers"},
      {"list.number", "format_list_numbered"},
      {"pencil", "edit"},
      {"function", "functions"},
      {"wand.and.stars", "auto_fix_high"},
      {"chevron.up.chevron.down", "unfold_more"},
      {"iphone.slash", "mobile_off"},
      {"questionmark.diamond.fill", "help"},
      // The account forms and the cloud backups.
      {"person", "person"},
      {"lock", "lock"},
      {"lock.shield", "enhanced_encryption"},
      {"number", "tag"},
      {"envelope.badge.shield.half.filled", "mark_email_read"},
      {"xmark.circle", "highlight_off"},
      {"cloud.fill", "cloud"},
      {"arrow.clockwise", "refresh"},
      {"arrow.up.circle.fill", "upload"},
      {"chevron.right", "chevron_right"},
      {"doc.zipper", "folder_zip"},
      {"exclamationmark.circle.fill", "error"},
      {"minus.circle.fill", "remove_circle"},
      {"cross.case.fill", "healing"},
      {"stop.circle.fill", "stop"},
      {"list.bullet.clipboard", "assignment"},
      {"video.fill", "videocam"},
      {"play.rectangle", "play_circle_outline"},
      {"number.circle.fill", "format_list_numbered"},
      {"percent", "pie_chart"},
      {"clock.fill", "schedule"},
      {"heart.fill", "favorite"},
      {"chart.line.uptrend.xyaxis", "show_chart"},
      {"externaldrive.fill.badge.exclamationmark", "sd_card_alert"},
  };
  return table;
}

std::optional<std::string> symbolGlyph(std::string_view symbol) {
  auto found = symbolTable().find(symbol);
  if (found == symbolTable().end()) return std::nullopt;
  return found->second;
}

}  // namespace quarnel::ui::shell
