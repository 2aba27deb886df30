/*
 * Holds the installed main-window link as a plain pointer, null until SetMainWindowLink is called,
 * and defines the single shared exchange state whose fields the global references alias.
 */
#include "link/MainWindowLink.h"

namespace {
TMainWindowLink* installed = nullptr;
}

void SetMainWindowLink(TMainWindowLink* link) { installed = link; }
TMainWindowLink* MainWindowLink() { return installed; }

TLinkExchangeState LinkExchange;
std::uint16_t& ReplyId = LinkExchange.ReplyId;
bool& TraceOn = LinkExchange.TraceOn;
std::string& TraceText = LinkExchange.TraceText;
bool& RirevMode = LinkExchange.RirevMode;
std::string& DevicePassword = LinkExchange.DevicePassword;
std::uint16_t& AccessLevel = LinkExchange.AccessLevel;
std::vector<std::uint8_t>& TxFrame = LinkExchange.TxFrame;
