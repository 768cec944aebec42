/*
 * Checks message::readMessage, which gets the argument list, a descriptor and whether that
 * descriptor is a character device, and gives back either the message or a base::Error.
 * Input::make builds a real terminal, null device, pipe or file, and the table-driven tests hand
 * its reading end to readMessage and compare the result with the row's expectation. The tables go
 * from the choice of source through line endings and sizes to encoding and blankness. Separate
 * tests cover a pipe that does not end in time, a read that fails and the fixed error texts.
 */
#include "message/input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/file_descriptor.h"
#include "support/case_name.h"

namespace {

using namespace std::string_literals;

// Loops because write may take fewer bytes than asked. ASSERT_GT needs a void function and leaves
// just this helper, so after a failure the caller still goes on.
void writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    ASSERT_GT(count, 0) << "write: errno " << errno;
    written += static_cast<std::size_t>(count);
  }
}

// The same test the program's entry point makes.
bool isCharDevice(int fd) {
  struct stat status{};
  // True for a terminal and for /dev/null alike, false for pipes and regular files; a failing
  // fstat also counts as false.
  return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

// Bytes still waiting in a pipe.
int pendingBytes(int fd) {
  // No content size equals -1, so a failed ioctl cannot pass for an empty pipe.
  int pending = -1;
  EXPECT_EQ(::ioctl(fd, FIONREAD, &pending), 0);
  return pending;
}

// The first two are character devices, the last two are not; that split is what readMessage is
// told through its last argument.
enum class Source { kTerminal, kNullDevice, kPipe, kRegularFile };

// A standard input of the given kind holding `content`; for a terminal the
// content is typed into the master side.
struct Input {
  base::UniqueFd reader;
  // A terminal's master has to stay open while the slave is in use, since closing it hangs the
  // terminal up.
  base::UniqueFd writer;  // pipe write end or terminal master; closed for a pipe once filled

  // Uses EXPECT, not ASSERT, because it returns a value; after a failed system call it goes on and
  // may hand back an unusable descriptor.
  static Input make(Source source, const std::string& content) {
    Input input;
    switch (source) {
      case Source::kTerminal: {
        int master = -1, slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        input.writer.reset(master);
        input.reader.reset(slave);
        writeAll(master, content);
        // The line discipline hands typed bytes over asynchronously.
        if (!content.empty()) {
          // A new terminal works by lines, so typed bytes become readable once a line feed
          // arrives. Content for a terminal must therefore end in one, as "typed\n" does, or this
          // poll runs out after 5 s.
          pollfd ready{slave, POLLIN, 0};
          EXPECT_EQ(::poll(&ready, 1, 5000), 1);
        }
        break;
      }
      case Source::kNullDevice:
        input.reader.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        break;
      case Source::kPipe: {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        input.reader.reset(ends[0]);
        input.writer.reset(ends[1]);
        // Nobody reads yet, so the content must fit into the pipe's buffer or this write blocks
        // for good. The longest here is 5000 bytes, against Linux's usual 65536.
        writeAll(ends[1], content);
        // Closing the write end lets the reader see the end of input after the content instead of
        // waiting for more.
        input.writer.reset();
        break;
      }
      case Source::kRegularFile: {
        // A writable array, since mkstemp replaces the X's in place. The name is unlinked right
        // after opening, so the file disappears with its descriptor even when a test fails.
        char path[] = "/tmp/pelkor-message-XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        ::unlink(path);
        // Writing leaves the offset at the end; without the rewind that follows, a reader would
        // find no content.
        writeAll(fd, content);
        ::lseek(fd, 0, SEEK_SET);
        input.reader.reset(fd);
        break;
      }
    }
    return input;
  }
};

// One row: a non-empty wantErr decides that failure is expected, and want is then not looked at.
struct SourceCase {
  const char* name;
  std::vector<std::string> args;
  Source source;
  std::string content;
  std::string want;  // the message, when there is no wantErr
  std::optional<base::Error> wantErr;
};

class SourceTest : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceTest, ChoosesTheSourceByArgumentsThenDeviceKind) {
  const SourceCase& tc = GetParam();
  // Owns the descriptors, so it must live as long as the plain fd taken from it below.
  Input input = Input::make(tc.source, tc.content);
  const int fd = input.reader.get();
  // Pipes and terminals have no offset to ask for, so they get 0 here and are checked by their
  // waiting bytes instead.
  const off_t before = tc.source == Source::kRegularFile ? ::lseek(fd, 0, SEEK_CUR) : 0;

  const auto got = message::readMessage(tc.args, fd, isCharDevice(fd));

  if (tc.wantErr) {
    ASSERT_FALSE(got.has_value()) << "got message " << *got;
    EXPECT_EQ(got.error(), *tc.wantErr);
  } else {
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, tc.want);
  }
  // Whenever standard input is not the source it is left untouched.
  if (!tc.args.empty() || isCharDevice(fd)) {
    if (tc.source == Source::kRegularFile) {
      EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), before);
    } else if (tc.source != Source::kNullDevice) {
      // For "piped\n" or "typed\n" all 6 bytes must still be waiting. The null device is left out,
      // as it holds nothing to count.
      EXPECT_EQ(pendingBytes(fd), static_cast<int>(tc.content.size()));
    }
  }
}

// Arguments beside a pipe or file conflict even when it is empty: the kind decides, not the
// content. Joining adds one space and trims nothing, so " a " and "b " give " a  b ", while " "
// and "  " give four spaces, which count as empty. A line feed in an argument stays, unlike one
// that ends standard input.
INSTANTIATE_TEST_SUITE_P(
    Message, SourceTest,
    testing::Values(
        SourceCase{"ArgumentsJoinedWithOneSpace",
                   {"hello", "world"},
                   Source::kTerminal,
                   "",
                   "hello world",
                   std::nullopt},
        SourceCase{"ArgumentsWithNullDevice", {"hello"}, Source::kNullDevice, "", "hello", std::nullopt},
        SourceCase{"ArgumentsWithEmptyPipe", {"hello"}, Source::kPipe, "", "", message::conflictingInput()},
        SourceCase{
            "ArgumentsWithFilledPipe", {"hello"}, Source::kPipe, "piped\n", "", message::conflictingInput()},
        SourceCase{
            "ArgumentsWithEmptyFile", {"hello"}, Source::kRegularFile, "", "", message::conflictingInput()},
        SourceCase{
            "ArgumentsWithFile", {"hello"}, Source::kRegularFile, "file", "", message::conflictingInput()},
        SourceCase{"NoArgumentsFromTerminal", {}, Source::kTerminal, "typed\n", "", message::emptyMessage()},
        SourceCase{"NoArgumentsFromNullDevice", {}, Source::kNullDevice, "", "", message::emptyMessage()},
        SourceCase{"NoArgumentsFromPipe", {}, Source::kPipe, "disk full\n", "disk full", std::nullopt},
        SourceCase{"NoArgumentsFromFile", {}, Source::kRegularFile, "disk full", "disk full", std::nullopt},
        SourceCase{"SingleEmptyArgument", {""}, Source::kTerminal, "", "", message::emptyMessage()},
        SourceCase{"OnlySpaces", {" ", "  "}, Source::kTerminal, "", "", message::emptyMessage()},
        SourceCase{"ArgumentKeepsLineFeed", {"line\n"}, Source::kTerminal, "", "line\n", std::nullopt},
        SourceCase{
            "ArgumentKeepsSurroundingSpaces", {" a ", "b "}, Source::kTerminal, "", " a  b ", std::nullopt}),
    testsupport::CaseName());

struct PipedCase {
  const char* name;
  std::string input;
  std::string want;
  std::optional<base::Error> wantErr;
};

class PipedInputTest : public testing::TestWithParam<PipedCase> {};

TEST_P(PipedInputTest, RemovesOneLineEndingThenValidates) {
  const PipedCase& tc = GetParam();
  Input input = Input::make(Source::kPipe, tc.input);

  // No arguments and false for the device flag make readMessage take the pipe as its source.
  const auto got = message::readMessage({}, input.reader.get(), false);

  if (tc.wantErr) {
    // Prints the size, not the text, because rows run to thousands of bytes.
    ASSERT_FALSE(got.has_value()) << "got message of " << got->size() << " bytes";
    EXPECT_EQ(got.error(), *tc.wantErr);
  } else {
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, tc.want);
  }
}

// The longest accepted message and one byte more, counted after the line ending is gone.
const std::string k4096(4096, 'a');
const std::string k4097(4097, 'a');

// One LF or CRLF goes, and no more: "ok\r\n\r\n" keeps "ok\r\n". A CR without a following LF is
// content. Removal comes before the check for emptiness, so "\n" is an empty message.
INSTANTIATE_TEST_SUITE_P(LineEndings, PipedInputTest,
                         testing::Values(PipedCase{"CrLf", "ok\r\n", "ok", std::nullopt},
                                         PipedCase{"Lf", "ok\n", "ok", std::nullopt},
                                         PipedCase{"TwoLf", "ok\n\n", "ok\n", std::nullopt},
                                         PipedCase{"TwoCrLf", "ok\r\n\r\n", "ok\r\n", std::nullopt},
                                         PipedCase{"LoneCr", "ok\r", "ok\r", std::nullopt},
                                         PipedCase{"LfCr", "ok\n\r", "ok\n\r", std::nullopt},
                                         PipedCase{"OnlyLf", "\n", "", message::emptyMessage()},
                                         PipedCase{"OnlyCrLf", "\r\n", "", message::emptyMessage()},
                                         PipedCase{"Nothing", "", "", message::emptyMessage()}),
                         testsupport::CaseName());

// Size can be judged only once the ending is removed: 4096 bytes with CRLF and 4097 with LF are
// both 4098 bytes long, yet the first passes and the second does not. The last two rows show that
// excess size is reported ahead of bad encoding or blankness.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PipedInputTest,
    testing::Values(PipedCase{"Exactly4096", k4096, k4096, std::nullopt},
                    PipedCase{"Bytes4096ThenLf", k4096 + "\n", k4096, std::nullopt},
                    PipedCase{"Bytes4095ThenCrLf", k4096.substr(1) + "\r\n", k4096.substr(1), std::nullopt},
                    PipedCase{"Bytes4096ThenCrLf", k4096 + "\r\n", k4096, std::nullopt},
                    PipedCase{"Bytes4097ThenLf", k4097 + "\n", "", message::messageTooLarge()},
                    PipedCase{"Bytes4097ThenCrLf", k4097 + "\r\n", "", message::messageTooLarge()},
                    PipedCase{"Bytes4097", k4097, "", message::messageTooLarge()},
                    PipedCase{"Bytes4099", std::string(4099, 'a'), "", message::messageTooLarge()},
                    PipedCase{"OverlongAndInvalidUtf8", std::string(5000, '\xff'), "",
                              message::messageTooLarge()},
                    PipedCase{"OverlongSpaces", std::string(5000, ' '), "", message::messageTooLarge()}),
    testsupport::CaseName());

TEST(ReadMessageTest, RefusesAHugePipeAfterReadingOnlyTheReadLimit) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Owns just the read end; the writer thread closes the other, which ends the draining loop
  // below.
  base::UniqueFd reader(ends[0]);
  constexpr std::size_t kTotal = 4 << 20;
  // The writer blocks on the full pipe until the test drains it, so readMessage must
  // return without waiting for the end of input.
  std::thread writer([fd = ends[1]] {
    const std::string chunk(1 << 16, 'x');
    for (std::size_t sent = 0; sent < kTotal; sent += chunk.size()) {
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
    }
    ::close(fd);
  });

  // Runs apart from the test so that a readMessage waiting for the end of input shows up as a
  // time-out, not a hang.
  auto pending =
      std::async(std::launch::async, [&] { return message::readMessage({}, reader.get(), false); });
  const bool finished = pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready;

  std::size_t left = 0;
  char buffer[1 << 16];
  // Starts after the wait, so that it does not compete with readMessage for bytes. Draining also
  // frees the blocked writer, and with it a readMessage that is still waiting.
  for (ssize_t count; (count = ::read(reader.get(), buffer, sizeof buffer)) > 0;) {
    left += static_cast<std::size_t>(count);
  }
  // Joined before the first assertion that can leave the test: destroying a thread that is still
  // joinable ends the whole process.
  writer.join();
  ASSERT_TRUE(finished) << "readMessage waited for the writer";
  const auto got = pending.get();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), message::messageTooLarge());
  // 4099 is one byte more than the longest input that can pass, 4096 plus CRLF, and so enough to
  // know it is too large. Of 4194304 bytes, 4190205 must be left.
  EXPECT_EQ(kTotal - left, 4099u);
}

TEST(ReadMessageTest, ReadFailureWrapsTheSystemError) {
  // A directory opens for reading but read then fails with EISDIR, which gives a dependable system
  // error; being no character device, it does get read.
  base::UniqueFd directory(::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(directory.get(), 0);

  const auto got = message::readMessage({}, directory.get(), isCharDevice(directory.get()));

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "read standard input: is a directory");
  EXPECT_EQ(got.error().kind, base::ErrorKind::kSystem);
}

// Has no expected text because accepted input must come back unchanged; such a row must not end in
// a line ending, which would be removed.
struct ContentCase {
  const char* name;
  std::string input;
  std::optional<base::Error> wantErr;
};

class ContentTest : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentTest, ChecksEncodingThenBlankness) {
  const ContentCase& tc = GetParam();
  Input input = Input::make(Source::kPipe, tc.input);

  const auto got = message::readMessage({}, input.reader.get(), false);

  if (tc.wantErr) {
    ASSERT_FALSE(got.has_value()) << "got message " << *got;
    EXPECT_EQ(got.error(), *tc.wantErr);
  } else {
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, tc.input);  // accepted messages come back byte for byte
  }
}

// Blank covers Unicode white space, not just ASCII. The s suffix keeps the NUL, where a plain
// literal would stop at "a". "\xe2\x82" lacks its third byte, and "\xed\xa0\x80" would encode
// U+D800, a surrogate that UTF-8 forbids.
INSTANTIATE_TEST_SUITE_P(
    Message, ContentTest,
    testing::Values(ContentCase{"NoBreakSpacesOnly", "\u00a0\u00a0", message::emptyMessage()},
                    ContentCase{"IdeographicSpacesOnly", "\u3000", message::emptyMessage()},
                    ContentCase{"MixedWhiteSpaceOnly", " \t\u2028\u0085\v", message::emptyMessage()},
                    ContentCase{"SurroundingSpacesKept", "  disk full \t", std::nullopt},
                    ContentCase{"NulInside", "a\0b"s, std::nullopt},
                    ContentCase{"MultiByteText", "Sp\u00e4t \U0001F600", std::nullopt},
                    ContentCase{"StrayContinuationByte", "a\x80", message::messageNotUtf8()},
                    ContentCase{"TruncatedSequence", "\xe2\x82", message::messageNotUtf8()},
                    ContentCase{"EncodedSurrogate", "\xed\xa0\x80", message::messageNotUtf8()},
                    ContentCase{"InvalidBetweenSpaces", " \xff ", message::messageNotUtf8()}),
    testsupport::CaseName());

// Pins the wording exactly; the 4096 in the text has to agree with the limit the size rows test.
// The kind sets these apart from the kSystem error of a failed read.
TEST(ErrorValuesTest, TextsAreFixedAndMistakesOfTheInput) {
  const std::pair<base::Error, std::string> cases[] = {
      {message::emptyMessage(), "message is empty"},
      {message::messageTooLarge(), "message exceeds 4096 bytes"},
      {message::messageNotUtf8(), "message is not valid UTF-8"},
      {message::conflictingInput(), "message arguments and standard input cannot be used together"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.message, text);
    EXPECT_EQ(error.kind, base::ErrorKind::kInvalidInput) << text;
  }
}

}  // namespace
