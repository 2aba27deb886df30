#pragma once
// String kinds used across the XML library and its callers.
#include <string>

// 16-bit text as the callers see it (settings values, captions).
using WideString = std::u16string;
// The library's internal form: UTF-8 bytes.
using Utf8String = std::string;
// 8-bit text in some single-byte code page (1251 for everything the programs write).
using AnsiString = std::string;

// A point in time as days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;
