#pragma once
// Reading the monitor's XML documents from device replies and files while
// noting whether the reader met an error, so a broken text is never taken
// for a sound one. What was read before the fault stays in the document;
// the caller decides whether a part is worth keeping.
//
// None of these documents needs a document type, which would only bring
// entities that the values could multiply: a text with one is refused and
// the document emptied.
#include <string>

class TXmlDocument;

// Why a file with a document type was refused.
inline constexpr const char* kDocTypeRefused = "файл не может содержать описание типа документа (DOCTYPE)";

// Parses text into doc. False when the reader reported an error or the text
// has a document type.
bool ParseDocumentText(TXmlDocument& doc, const std::string& text);

// Reads the file at path into doc: Base64 of the document (line breaks
// skipped) when base64, else the readable text. False when the file could
// not be read, was not Base64, the reader reported an error or the file has
// a document type; for the last, docTypeRefused (when given) is set.
bool ReadDocumentFile(TXmlDocument& doc, const std::string& path, bool base64, bool* docTypeRefused = nullptr);
