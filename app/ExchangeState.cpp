#include "app/ExchangeState.h"

TExchangeState ExchangeState;
std::uint16_t& OperationCode = ExchangeState.OperationCode;
bool& LogAutoRead = ExchangeState.LogAutoRead;
bool& MsrAutoRead = ExchangeState.MsrAutoRead;
std::uint8_t& StatusTicks = ExchangeState.StatusTicks;
std::uint8_t& ExchangeScope = ExchangeState.ExchangeScope;
bool& ExchangeAllMenus = ExchangeState.ExchangeAllMenus;
bool& WriteInProgress = ExchangeState.WriteInProgress;
bool& SecondKindPass = ExchangeState.SecondKindPass;
std::uint16_t& ExchangeErrors = ExchangeState.ExchangeErrors;
std::uint8_t& PendingAction = ExchangeState.PendingAction;
std::string& ExeDir = ExchangeState.ExeDir;
std::string& ReplyXml = ExchangeState.ReplyXml;
