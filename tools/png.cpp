#include "tools/png.h"

#include <png.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/emergency.h"

namespace tools {

namespace {
// The temporary being written, for a signal handler to remove; partialSet says it is valid.
char partial[4096];
volatile std::sig_atomic_t partialSet = 0;

// The temporary sits beside the frame under a name no frame has, so a reader sees a frame
// whole or not at all.
std::string TemporaryName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(getpid()) + ".tmp";
}

bool WritePngFile(const platform::Surface& surface, const std::string& path, std::string* error);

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
  if (surface.width <= 0 || surface.height <= 0) {
    if (error) *error = "empty image";
    return false;
  }
  const std::string temporary = TemporaryName(path);
  if (temporary.size() >= sizeof partial) {
    if (error) *error = "the path is too long";
    return false;
  }
  std::memcpy(partial, temporary.c_str(), temporary.size() + 1);
  partialSet = 1;
  std::string why;
  bool ok = WritePngFile(surface, temporary, &why);
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  partialSet = 0;
  if (!ok && error) *error = why;
  return ok;
}

namespace {
// The image straight into path.
bool WritePngFile(const platform::Surface& surface, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail(std::strerror(errno));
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
