#include "link/MainWindowLink.h"

namespace {
TMainWindowLink* installed = nullptr;
}

void SetMainWindowLink(TMainWindowLink* link) { installed = link; }
TMainWindowLink* MainWindowLink() { return installed; }

std::uint16_t ReplyId = 0;
bool TraceOn = false;
std::string TraceText;
bool RirevMode = false;
std::string DevicePassword;
std::uint16_t AccessLevel = 0;
std::vector<std::uint8_t> TxFrame;
