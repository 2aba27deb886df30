#include "app/ExchangeState.h"

std::uint16_t OperationCode = 0;
bool LogAutoRead = false;
bool MsrAutoRead = false;
std::uint8_t StatusTicks = 0;
std::uint8_t ExchangeScope = 3;
bool ExchangeAllMenus = false;
bool WriteInProgress = false;
bool SecondKindPass = false;
std::uint16_t ExchangeErrors = 0;
std::uint8_t PendingAction = PendingNone;
std::array<std::string, 5> SiteNames = {"", "---", "---", "---", "---"};
std::string ExeDir;
std::string ReplyXml;
