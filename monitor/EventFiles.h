#pragma once
// Event files: ".slg" (Base64 of the compact EVENTS document), ".xml" (the
// readable document, service mode) and ".txt" (the tree as text). Plain C++.
#include <memory>
#include <string>
#include <vector>

#include "monitor/EventBook.h"

class TXmlDocument;

// The EVENTS document: root name = deviceName, one E per event in list order.
std::unique_ptr<TXmlDocument> BuildEventsDocument(const std::string& deviceName, const std::vector<TLogData>& events);

// Reads an event file into a document by the last three characters of its
// name: "slg" Base64, "xml" text; anything else, or a file that cannot be
// read or decoded, or one with a document type (docTypeRefused set when
// given), gives an empty document.
std::unique_ptr<TXmlDocument> ReadEventFile(const std::string& path, bool* docTypeRefused = nullptr);

// The text form of the list as the tree shows it (newest day first, newest
// event first): a day's line, then each event's line after a TAB; CR LF
// line ends, code page 1251. charsReplaced, when given, is set when a
// character of the list's text is not in that code page (the text holds "?"
// for it and must not be saved).
std::string EventsText(const TLogState& s, bool* charsReplaced = nullptr);

// The name the save dialog's filter gives (1 ".slg", 2 ".txt", 3 ".xml"): a
// name without an extension gets the filter's; one with another ending gets
// it appended.
std::string EventFileNameFor(const std::string& name, int filterIndex);
