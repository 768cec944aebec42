// The configuration file decoder, fed the input as the file's content through
// the same descriptor reader the loader uses.  The content sits in a memory
// file, so every run reads a real descriptor without touching the disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/byte_reader.h"
#include "config/decode_settings_file.h"
#include "reference.h"

namespace {

int contentFile() {
  static const int fd = memfd_create("config.json", MFD_CLOEXEC);
  if (fd < 0) testsupport::fail("memfd_create");
  return fd;
}

void replaceContent(int fd, std::string_view content) {
  if (ftruncate(fd, 0) != 0) testsupport::fail("ftruncate");
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = pwrite(fd, content.data() + written, content.size() - written, written);
    if (count <= 0) testsupport::fail("pwrite");
    written += static_cast<std::size_t>(count);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) testsupport::fail("lseek");
}

bool jsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimJsonSpace(std::string_view text) {
  while (!text.empty() && jsonSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && jsonSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const int fd = contentFile();
  replaceContent(fd, content);

  config::ByteReader reader(fd, "config.json");
  const auto decoded = config::decodeSettingsFile(reader);

  if (!decoded) {
    const std::string& text = decoded.error().message;
    FUZZ_CHECK(text.starts_with("decode pelkor config: "), text);
    // The program reports a failure on exactly one line.
    FUZZ_CHECK(text.find_first_of("\r\n") == std::string::npos, text);
    return 0;
  }

  // Accepted: one object or null, with only JSON white space around it, and
  // the whole file was read to find that out.
  const std::string_view value = trimJsonSpace(content);
  FUZZ_CHECK(value == "null" || (value.starts_with('{') && value.ends_with('}')), value);
  FUZZ_CHECK(lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(size));
  // Decoded strings are always well-formed: bad bytes become U+FFFD.
  FUZZ_CHECK(testsupport::wellFormedUtf8(decoded->serverUrl));
  FUZZ_CHECK(testsupport::wellFormedUtf8(decoded->topic));
  FUZZ_CHECK(testsupport::wellFormedUtf8(decoded->token));
  return 0;
}
