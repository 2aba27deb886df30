#pragma once
// Reading the monitor's XML documents from device replies and files while
// noting whether the reader met an error, so a broken text is never taken
// for a sound one. What was read before the fault stays in the document;
// the caller decides whether a part is worth keeping.
#include <string>

class TXmlDocument;

// Parses text into doc. False when the reader reported an error.
bool ParseDocumentText(TXmlDocument& doc, const std::string& text);

// Reads the file at path into doc: Base64 of the document (line breaks
// skipped) when base64, else the readable text. False when the file could
// not be read, was not Base64, or the reader reported an error.
bool ReadDocumentFile(TXmlDocument& doc, const std::string& path, bool base64);
