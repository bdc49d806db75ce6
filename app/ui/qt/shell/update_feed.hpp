// The update feed's XML, read with Qt's stream reader. The feed is an RSS 2.0 channel whose
// items are releases; our own namespace carries what a release needs:
//
//   <rss version="2.0" xmlns:quarnel="https://quarnel.app/xmlns/update-feed">
//     <channel>
//       <item>
//         <title>Quarnel 1.5.0</title>
//         <quarnel:version>1.5.0</quarnel:version>
//         <quarnel:build>57</quarnel:build>
//         <enclosure url="https://…/quarnel-1.5.0-linux-x86_64.tar.gz" length="48213507"
//                    type="application/gzip" quarnel:platform="linux" quarnel:signature="…"/>
//       </item>
//     </channel>
//   </rss>
//
// An item without a version, a non-negative build, an enclosure address or a signature is
// left out; an item may carry one enclosure per platform.
#pragma once

#include <string_view>
#include <vector>

#include "app/shell/update_launcher.hpp"

namespace quarnel::ui::qt {

inline constexpr std::string_view kUpdateFeedNamespace = "https://quarnel.app/xmlns/update-feed";

// Throws shell::UpdateFeedError for text that is not well-formed XML or not an RSS channel.
std::vector<shell::UpdateFeedItem> parseUpdateFeed(std::string_view feed);

}  // namespace quarnel::ui::qt
