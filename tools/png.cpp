// PNG frames for the recorder, written so that a frame's name only ever holds a whole picture:
// the picture goes into an unnamed file in the frame's folder that is linked into place once it
// is on the disk, or, where the file system cannot make unnamed files, into a temporary beside
// the frame that is renamed over it. Neither is ever opened through a link.
#include "tools/png.h"

#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/emergency.h"
#include "platform/host/files.h"

namespace tools {

namespace {
// The named temporary being written, for a signal handler to remove; partialSet says it is valid.
char partial[4096];
volatile std::sig_atomic_t partialSet = 0;

bool WritePngFile(const platform::Surface& surface, int fd, std::string* error);

bool IsFrameName(std::string_view base) { return base.size() > 4 && base.ends_with(".png"); }

// The temporaries of recorders that were killed are cleared from each folder once, when this
// process first writes there.
void ClearDeadTemporariesOnce(int dirFd, const std::string& folder) {
  static std::string cleared;
  static bool any = false;
  if (any && cleared == folder) return;
  platform::files::RemoveDeadTemporaries(dirFd, IsFrameName);
  cleared = folder;
  any = true;
}

// libpng's own reports. Memory it cannot have ends the recorder as memory anywhere does (the
// temporary removed on the way out); any other error is the write's failure, said once by the
// caller; its warnings are nothing a user of the recorder can act on.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  if (message && (std::strstr(message, "memory") || std::strstr(message, "Memory"))) platform::EndOutOfMemory();
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}
}  // namespace

void RemovePartialPng() {
  if (partialSet) unlink(partial);
}

bool WritePng(const platform::Surface& surface, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (surface.width <= 0 || surface.height <= 0) return fail("empty image");
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return fail("no file name");
  if (folder.size() + name.size() + 64 >= sizeof partial) return fail("the path is too long");
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail(std::strerror(errno));
  ClearDeadTemporariesOnce(dirFd, folder);

  std::string why;
  bool ok = false;
  if (const int unnamed = platform::files::CreateUnnamed(dirFd, 0666); unnamed >= 0) {
    // A process killed from here on leaves nothing: the file has no name until it is whole.
    ok = WritePngFile(surface, unnamed, &why);
    if (ok && !platform::files::LinkUnnamed(unnamed, dirFd, name, name)) {
      why = std::strerror(errno);
      ok = false;
    }
    close(unnamed);
  } else {
    std::string temporary;
    const int fd = platform::files::CreateTemporary(dirFd, name, 0666, &temporary);
    if (fd < 0) {
      why = std::strerror(errno);
    } else {
      const std::string full = folder + "/" + temporary;
      std::memcpy(partial, full.c_str(), full.size() + 1);
      partialSet = 1;
      ok = WritePngFile(surface, fd, &why);
      if (close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
      }
      if (ok && renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
      }
      if (!ok) unlinkat(dirFd, temporary.c_str(), 0);
      partialSet = 0;
    }
  }
  // The rename or link must reach the disk too; failing that the frame is still whole.
  if (ok) fsync(dirFd);
  close(dirFd);
  return ok || fail(why);
}

namespace {
// The image into fd, flushed to the disk; fd stays open for the caller.
bool WritePngFile(const platform::Surface& surface, int fd, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const int own = dup(fd);
  FILE* f = own < 0 ? nullptr : fdopen(own, "wb");
  if (!f) {
    const int why = errno;
    if (own >= 0) close(own);
    return fail(std::strerror(why));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) platform::EndOutOfMemory();  // all they need is memory
  std::vector<png_byte> row(static_cast<size_t>(surface.width) * 3);
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return fail("libpng could not write the image");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, surface.width, surface.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Frames are large and made of flat runs: zlib's fastest level without row filters writes a
  // 1920 x 1080 frame about five times faster than the defaults, for files about a fifth larger.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      uint32_t c = surface.At(x, y);  // 0x00BBGGRR
      row[x * 3] = static_cast<png_byte>(c & 0xFF);
      row[x * 3 + 1] = static_cast<png_byte>((c >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<png_byte>((c >> 16) & 0xFF);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk can show only when the data leaves the buffers: each step is checked.
  bool written = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  int writeError = errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    writeError = errno;
  }
  if (!written) return fail(std::strerror(writeError));
  return true;
}
}  // namespace

}  // namespace tools
