#pragma once
// Settings files: the shared routine that stores an XML document as a
// Base64 (".rvk", ".slg", ".smr", ".sme") or readable (".xml") file, opening
// and saving settings files through the main window's dialogs, the question
// to save a changed configuration, and Path.ini beside a file saved into the
// device's archive folder.
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class TXmlDocument;

// Stores doc in the form chosen by the last three characters of fileName
// (exactly, lower case): "rvk", "slg", "smr", "sme" the compact XML as Base64
// lines, "xml" the readable XML. Any other ending writes nothing. The old
// file is replaced only by a complete new one, and never by one whose text
// differs from the document's: a character its code page cannot hold (or a
// control character XML does not allow) would be written as "?", so such a
// document is not saved. False when nothing was saved; reason, when given,
// then says why when the text was the cause.
bool SaveXmlFile(TXmlDocument& doc, const QString& fileName, QString* reason = nullptr);

// The Base64 file text of document bytes: lines of 76 characters, each
// followed by CR LF; the last line has none unless it is a full 76.
std::string Base64FileText(std::string_view bytes);

// Reads a settings file into a document: ".rvk" Base64 (line breaks skipped),
// ".xml" text; any other ending, or a file that cannot be read, gives a
// document with nothing in it.
// reason, when given, says what is wrong with a file that gives no document;
// xmlText, when given, gets the XML text the document was read from (a
// Base64 form decoded).
std::unique_ptr<TXmlDocument> ReadSettingsDocument(const QString& fileName, QString* reason = nullptr,
                                                   std::string* xmlText = nullptr);
std::unique_ptr<TXmlDocument> ReadSettingsDocument(const std::filesystem::path& file, QString* reason = nullptr,
                                                   std::string* xmlText = nullptr);

// The same for every file SaveXmlFile writes: ".rvk", ".slg", ".smr", ".sme"
// Base64, ".xml" text. A file is refused (the document left empty, reason
// saying why) when it is not Base64 throughout, is cut short, is broken XML,
// has a document type, holds text that is not of the encoding it declares
// (or control characters XML does not allow), or would make a document
// larger than a read may take. A file is refused exactly when reason is not
// empty. A declared encoding the code-page table does not know is read as
// UTF-8.
std::unique_ptr<TXmlDocument> ReadXmlFileDocument(const QString& fileName, QString* reason = nullptr,
                                                  std::string* xmlText = nullptr);
std::unique_ptr<TXmlDocument> ReadXmlFileDocument(const std::filesystem::path& file, QString* reason = nullptr,
                                                  std::string* xmlText = nullptr);

// The open command: the open dialog in the archive's projects folder, then
// OpenSettingsFile.
void OpenSettingsFileDialog();
// Offers to save the open configuration, then opens the file as the
// configuration; a file that does not load leaves none open, and says so.
// What the file holds beside the settings (comments, say) is named by the
// first save, which the user may then give up (see ConfirmUnkeptOnSave).
// False when the open configuration was kept (the question to save it not
// answered "Да" or "Нет", or the save asked for did not happen): nothing was
// opened and nothing said about the file.
bool OpenSettingsFile(const QString& fileName);
// The same for a path as the file system holds it, whatever its encoding.
bool OpenSettingsFile(const std::filesystem::path& file);
// A file named on a command line: its name is the bytes the file system holds.
bool OpenSettingsFileFromCommandLine(const std::string& fileName);
// Save as: the save dialog in the device's archive folder, the overwrite
// question, the file and Path.ini. True when the file was saved.
bool SaveSettingsFile();
// Asked before the configuration is closed: when it was changed, or read from
// the device and not saved, the user may save it. True when the
// configuration was closed; false when it stays open (cancelled, or the save
// the user asked for did not happen).
bool QuerySaveConfiguration();

// The file name the save dialog suggests for a device name: made safe as the
// archive's folders are, so it names a file in the folder offered and never
// a path.
QString SuggestedFileName(const QString& deviceName);
