// Loading a document from a URL over libcurl.
#include <curl/curl.h>

#include <mutex>
#include <string>

#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

namespace {

constexpr char kAgent[] = "xmldocument";
// More than any document this library is meant for; a larger answer is refused
// rather than held in memory.
constexpr std::size_t kMaxDocumentBytes = 256u * 1024u * 1024u;

// curl_global_init runs once for the process, even when threads race, and its result is kept, so a
// failed init makes every later ReadUrl fail as well.
bool CurlReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// libcurl calls this for each piece of the body. Returning fewer bytes than offered makes libcurl
// abort with a write error, so perform and then Fetch fail.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* bytes = static_cast<std::string*>(user);
  const std::size_t n = size * count;
  if (bytes->size() + n > kMaxDocumentBytes) return 0;  // ends the transfer with an error
  bytes->append(data, n);
  return n;
}

// Owns the easy handle and header list of one ReadUrl call and frees both on every return path.
// curl_easy_init may give null, which ReadUrl checks.
struct EasyHandle {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
};

// The whole resource, fetched anew; false on any failure (the server's
// error pages included).
bool Fetch(CURL* curl, curl_slist*& headers, const std::string& url, int timeoutMs, std::string& bytes) {
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  // A zero or negative timeout becomes 1 ms, because libcurl reads 0 as no limit at all.
  const long limit = timeoutMs > 0 ? timeoutMs : 1;
  // Setup stops at the first option that fails. FAILONERROR turns an HTTP status of 400 or above
  // into a failure. FRESH_CONNECT and the no-cache headers avoid reused connections and cached
  // copies. Redirects are limited to ten and to the same four protocols.
  return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp,ftps") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limit) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limit) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes) == CURLE_OK && curl_easy_perform(curl) == CURLE_OK;
}

}  // namespace

// Returns false and reports only when libcurl cannot start or the fetch fails. Otherwise it
// returns true after handing the bytes to LoadDocumentStream.
bool TXmlDocument::ReadUrl(const std::string& url, int timeoutMs) {
  if (!CurlReady()) {
    DoDebugOut(this, dlError, "Unable to initialize WinInet");
    return false;
  }
  EasyHandle handle;
  if (handle.curl == nullptr) {
    DoDebugOut(this, dlError, "Unable to initialize WinInet");
    return false;
  }
  std::string bytes;
  if (!Fetch(handle.curl, handle.headers, url, timeoutMs, bytes)) {
    DoDebugOut(this, dlError, "Cannot open URL " + url);
    return false;
  }
  // The whole body, at most kMaxDocumentBytes, is held in memory and parsed from a string stream.
  TXmlStringStream stream(bytes);
  LoadDocumentStream(stream);
  return true;
}
