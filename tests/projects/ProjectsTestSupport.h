#pragma once
// Helpers of the project tree's tests: temporary folders, file bytes and a
// small base configuration with an order code.
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/AtomicFile.h"
#include "settings/SettingsFiles.h"

namespace tabrin_test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  explicit TempFolder(const fs::path& base = fs::temp_directory_path()) {
    std::string pattern = (base / "tabrin-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }
  // The folder as the program names folders: ending in "/".
  QString Text() const { return QString::fromStdString(path_.string()) + "/"; }

 private:
  fs::path path_;
};

inline std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

inline std::string FixtureFile(const std::string& name) {
  return std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/" + name;
}

inline fs::path ToPath(const QString& text) { return fs::path(text.toStdString()); }

// A base configuration of a small relay "РЗ-1" whose service menu holds the
// order code "РЗ1-A5" with lists at cells 5 and 6 and a single letter at cell 1.
inline std::string BaseConfigurationXml(const std::string& device = "РЗ-1") {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
         "<MENU name=\"" + device + "\">\n"
         "<SMENU name=\"КОНФИГУРАЦИЯ   УСТРОЙСТВА\" note=\"Общие\" index=\"2\" stage=\"0\" maxStageStngID=\"0\" menuID=\"2\">\n"
         "<S name=\"Объект\" id=\"131073\" type=\"string\" mbaddr=\"32\" linkedMenuIdx=\"0\" ro=\"0\"><D>---</D><V>---</V></S>\n"
         "<S name=\"Подстанция\" id=\"131074\" type=\"string\" mbaddr=\"40\" linkedMenuIdx=\"0\" ro=\"0\"><D>---</D><V>---</V></S>\n"
         "<S name=\"Присоединение\" id=\"131075\" type=\"string\" mbaddr=\"48\" linkedMenuIdx=\"0\" ro=\"0\"><D>---</D><V>---</V></S>\n"
         "<S name=\"Уставка\" id=\"131076\" type=\"string\" mbaddr=\"56\" linkedMenuIdx=\"0\" ro=\"0\"><D>1</D><V>2</V></S>\n"
         "</SMENU>\n"
         "<SMENU name=\"НАСТРОЙКА\" note=\"Сервис\" index=\"3\" stage=\"0\" maxStageStngID=\"0\" menuID=\"3\">\n"
         "<S name=\"Код заказа\" id=\"196609\" type=\"orderCode\" mbaddr=\"8\" linkedMenuIdx=\"0\" ro=\"1\"><D>---</D><V>РЗ1-A5</V>"
         "<Config>"
         "<Cell pos=\"1\"><Letter chr=\"Р\"/></Cell>"
         "<Cell pos=\"5\"><Letter chr=\"A\"/><Letter chr=\"B\"/><Letter chr=\"Ц\"/></Cell>"
         "<Cell pos=\"6\"><Letter chr=\"1\"/><Letter chr=\"5\"/></Cell>"
         "</Config></S>\n"
         "<S name=\"Серийн.номер\" id=\"196610\" type=\"string\" mbaddr=\"16\" linkedMenuIdx=\"0\" ro=\"1\"><D></D><V>20240017</V></S>\n"
         "</SMENU>\n"
         "</MENU>\n";
}

// The text in code page 1251, as a settings file holds it.
std::string ToCp1251(const std::string& utf8);

// Writes a base configuration as a ".rvk" file (Base64 of the compact text).
bool WriteBaseConfiguration(const fs::path& file, const std::string& xmlUtf8);

}  // namespace tabrin_test
