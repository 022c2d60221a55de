// The video writer (video.h): libavformat for the container, libavcodec for the codec (libvpx's
// VP9 for .webm, x264's H.264 for .mp4), libswscale for the colours. The quality is set high,
// since a tour's fine filaments are what a coarse encoder smears first. The file is made the
// platform's way (host/files.h): written unnamed (or under a temporary name where the file
// system has no unnamed files) and given its name only once it is whole, never through a link.
#include "tools/video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tools {
namespace {

// The lambda takes an unsigned char because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The comparison of sizes is strict, so a bare ".mp4" does not count as ending in ".mp4". For
// "a.mp4" the sizes are 5 and 4, and the last four characters from position 1 are compared.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Open must succeed before Add, and Finish comes last, since it frees the encoder that both use.
// Destroying the writer without a successful Finish abandons the video. libavformat keeps a
// pointer to this object for its callbacks, so the object must stay at one address while the
// container is open.
class FfmpegWriter : public VideoWriter {
 public:
  ~FfmpegWriter() override {
    // A video never finished is no video: it never gets its name.
    Close();
    // Close comes before this because it may still write the trailer and flush through WriteTo,
    // which needs fd_.
    if (fd_ >= 0) close(fd_);
    // Name clears temporary_ once the rename succeeds, so only an unfinished file is removed here.
    // The removal is relative to dirFd_, which is therefore closed last.
    if (!temporary_.empty()) unlinkat(dirFd_, temporary_.c_str(), 0);
    if (dirFd_ >= 0) close(dirFd_);
  }

  // A failure may return from the middle: whatever was made so far stays in the members, and the
  // destructor releases it.
  bool Open(const std::string& path, int width, int height, int fps, std::string* error) {
    path_ = path;
    const bool webm = EndsWith(Lowered(path), ".webm");
    // The container is named outright, so it always agrees with the codec picked below. No file is
    // opened here; MakeFile does that later.
    int r = avformat_alloc_output_context2(&format_, nullptr, webm ? "webm" : "mp4", path.c_str());
    if (r < 0 || !format_) return Fail(error, "cannot make the container", r);
    const AVCodec* codec = avcodec_find_encoder_by_name(webm ? "libvpx-vp9" : "libx264");
    if (!codec) {
      *error = std::string("this FFmpeg has no ") + (webm ? "VP9" : "H.264") + " encoder";
      return false;
    }
    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream_ || !codec_ || !frame_ || !packet_) {
      *error = "out of memory";
      return false;
    }
    codec_->width = width;
    codec_->height = height;
    // One tick is one video frame, so timestamps are plain frame counts: at 30 frames a second,
    // timestamp 45 is shown at 1.5 seconds.
    codec_->time_base = AVRational{1, fps};
    codec_->framerate = AVRational{fps, 1};
    // VP9 keeps every pixel's colour (4:4:4, its profile 1); H.264 in MP4 is for playing
    // everywhere, so 4:2:0, whose halved colour smears the tour's one-pixel filaments.
    codec_->pix_fmt = webm ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    // Key frames are at most ten seconds apart, 300 frames at 30 a second. A longer gap saves
    // space on still pictures but makes seeking coarser.
    codec_->gop_size = fps * 10;
    // These four only label the stream, so that a player turns the colours back the right way.
    // They convert nothing, so they have to agree with what the scaler produces.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT470BG;
    codec_->color_primaries = AVCOL_PRI_BT470BG;
    codec_->color_trc = AVCOL_TRC_GAMMA28;
    // Such containers keep the codec's headers once, in their own header, instead of in the
    // stream. The flag has an effect only if set before the encoder is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (webm) {
      // Constant quality, the encoder's quick settings: a held frame costs next to nothing.
      av_dict_set(&options, "crf", "10", 0);
      // With libvpx a bitrate of zero is what makes crf a true constant quality; with a bitrate
      // set, crf is only a limit within it.
      av_dict_set(&options, "b", "0", 0);
      av_dict_set(&options, "deadline", "good", 0);
      av_dict_set(&options, "cpu-used", "5", 0);
      av_dict_set(&options, "row-mt", "1", 0);
    } else {
      av_dict_set(&options, "crf", "16", 0);
      av_dict_set(&options, "preset", "fast", 0);
    }
    r = avcodec_open2(codec_, codec, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed
    // whether or not the call succeeded.
    av_dict_free(&options);
    if (r < 0) return Fail(error, "cannot start the encoder", r);
    // Copied only after the encoder is open, since opening it fills in the codec headers that the
    // container needs.
    r = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (r < 0) return Fail(error, "cannot describe the stream", r);
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = codec_->framerate;
    // The file is made only once the encoder has started, so a refused size or setting leaves the
    // folder untouched.
    if (!MakeFile(path, error)) return false;
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // The context is for writing only: there is no read callback, and `this` comes back as the
    // opaque pointer in WriteTo and SeekIn.
    format_->pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &WriteTo, &SeekIn) : nullptr;
    if (!format_->pb) {
      // Without a context the buffer still belongs to this function. av_free accepts null, which
      // covers a failed av_malloc too.
      av_free(buffer);
      *error = "out of memory";
      return false;
    }
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    r = avformat_write_header(format_, nullptr);
    if (r < 0) return Fail(error, "cannot write the video's header", r);
    // From here on a trailer is owed, and Close writes it if Finish does not.
    headerWritten_ = true;
    frame_->format = codec_->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    frame_->color_range = codec_->color_range;
    frame_->colorspace = codec_->colorspace;
    r = av_frame_get_buffer(frame_, 0);
    if (r < 0) return Fail(error, "out of memory", r);
    // The program's pixels are COLORREFs, red in the lowest byte: R, G, B, unused, in memory.
    scale_ = sws_getContext(width, height, AV_PIX_FMT_RGB0, width, height, codec_->pix_fmt,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!scale_) {
      *error = "cannot convert the colours";
      return false;
    }
    return true;
  }

  bool Add(const platform::Surface& s, int repeats, std::string* error) override {
    if (s.width != codec_->width || s.height != codec_->height) {
      *error = "a frame of another size";
      return false;
    }
    // The encoder may still hold references to the previous picture. This gives the frame a buffer
    // of its own when the old one is shared; otherwise the conversion below would overwrite
    // pictures still waiting to be encoded.
    int r = av_frame_make_writable(frame_);
    if (r < 0) return Fail(error, "out of memory", r);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(s.pixels.data())};
    const int srcStride[1] = {s.width * 4};
    sws_scale(scale_, src, srcStride, 0, s.height, frame_->data, frame_->linesize);
    // The picture is converted once and sent several times, only its timestamp changing. With
    // nextPts_ at 5, three repeats get 5, 6 and 7; zero or a negative number still gives one
    // frame.
    for (int i = 0; i < std::max(repeats, 1); ++i) {
      frame_->pts = nextPts_++;
      r = avcodec_send_frame(codec_, frame_);
      if (r < 0) return Fail(error, "cannot encode a frame", r);
      // Emptying the encoder after each frame keeps it ready to accept the next one.
      if (!Drain(error)) return false;
    }
    return true;
  }

  bool Finish(std::string* error) override {
    // A null frame tells the encoder that no more will come, so the Drain below runs until the
    // encoder reports its end.
    int r = avcodec_send_frame(codec_, nullptr);
    if (r < 0) return Fail(error, "cannot end the encoding", r);
    if (!Drain(error)) return false;
    r = av_write_trailer(format_);
    // Cleared even when the trailer failed, so that Close does not write it a second time.
    headerWritten_ = false;
    if (r < 0) return Fail(error, "cannot finish the video", r);
    avio_flush(format_->pb);
    // Write errors stay recorded in the context, so they are checked after the last flush and
    // before Close frees it. A failure here leaves the file without its name.
    if (format_->pb->error < 0 || writeFailed_) return Fail(error, "cannot write to " + path_, format_->pb->error);
    Close();
    return Name(error);
  }

 private:
  bool Drain(std::string* error) {
    for (;;) {
      int r = avcodec_receive_packet(codec_, packet_);
      // EAGAIN means the encoder wants another frame first, and EOF that it has been emptied after
      // the null frame; neither is an error. One frame may yield no packet or several.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail(error, "cannot encode a frame", r);
      // Writing the header may have changed the stream's time base. If it became 1/1000, frame 45
      // at 30 a second turns into 1500.
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      // The muxer takes over the packet's data and leaves packet_ blank, ready for the next round.
      r = av_interleaved_write_frame(format_, packet_);
      if (r < 0) return Fail(error, "cannot write to " + path_, r);
    }
  }

  bool Fail(std::string* error, const std::string& what, int code) {
    *error = what + " (" + AvError(code) + ")";
    return false;
  }

  // The folder, and the file in it: unnamed where the file system can, else a temporary name.
  bool MakeFile(const std::string& path, std::string* error) {
    // "out/tour.webm" splits into "out" and "tour.webm", "/tour.webm" into "/" and "tour.webm",
    // and a bare "tour.webm" belongs to ".".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    dirFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
      *error = "cannot open the folder " + folder + ": " + platform::files::Reason(errno);
      return false;
    }
    // A recorder killed while writing this video under a temporary name left it behind.
    platform::files::RemoveDeadTemporaries(dirFd_, [this](std::string_view base) { return base == name_; });
    fd_ = platform::files::CreateUnnamed(dirFd_, 0666);
    // temporary_ stays empty for an unnamed file, and that is how Name and the destructor tell the
    // two cases apart.
    if (fd_ < 0) fd_ = platform::files::CreateTemporary(dirFd_, name_, 0666, &temporary_);
    if (fd_ < 0) {
      *error = "cannot make " + path + ": " + platform::files::Reason(errno);
      return false;
    }
    return true;
  }

  // The whole video gets its name, replacing what was there.
  bool Name(std::string* error) {
    bool ok = true;
    // An unnamed file vanishes with its last descriptor, so it must be linked before the close
    // below.
    if (temporary_.empty()) ok = platform::files::LinkUnnamed(fd_, dirFd_, name_, name_);
    const int saved = errno;
    // Some file systems report a failed write only at close. For a temporary file this stops the
    // rename, so an earlier video of that name survives.
    if (close(fd_) != 0 && ok) ok = false;
    fd_ = -1;
    if (ok && !temporary_.empty()) {
      ok = renameat(dirFd_, temporary_.c_str(), dirFd_, name_.c_str()) == 0;
      if (ok) temporary_.clear();
    }
    if (!ok) *error = "cannot write to " + path_ + ": " + platform::files::Reason(errno ? errno : saved);
    return ok;
  }

  // libavformat expects the whole buffer to be written, but write may take less: if 40000 of 65536
  // bytes go out, the next turn sends the remaining 25536.
  static int WriteTo(void* opaque, uint8_t* buf, int size) {
    auto* w = static_cast<FfmpegWriter*>(opaque);
    int done = 0;
    while (done < size) {
      const ssize_t n = write(w->fd_, buf + done, static_cast<size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        w->writeFailed_ = true;
        // The code must not be zero, which would read as success, hence EIO when errno says
        // nothing.
        return AVERROR(errno ? errno : EIO);
      }
      done += static_cast<int>(n);
    }
    return size;
  }

  static int64_t SeekIn(void* opaque, int64_t offset, int whence) {
    auto* w = static_cast<FfmpegWriter*>(opaque);
    // libavformat asks for the file's size through the same callback; the position must not move
    // then.
    if (whence == AVSEEK_SIZE) {
      struct stat st;
      return fstat(w->fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is libavformat's own flag and unknown to lseek, so it is masked off.
    const off_t at = lseek(w->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
  }

  // Runs from Finish and again from the destructor, also after an Open that stopped halfway, so
  // each step copes with what is null or already released.
  void Close() {
    if (format_ && headerWritten_) av_write_trailer(format_);
    headerWritten_ = false;
    if (format_ && format_->pb) {
      avio_flush(format_->pb);
      // Freeing the context does not free its buffer. The buffer is reached through the context
      // because libavformat may have replaced the one Open allocated.
      av_freep(&format_->pb->buffer);
      avio_context_free(&format_->pb);
    }
    sws_freeContext(scale_);
    scale_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    avformat_free_context(format_);
    format_ = nullptr;
  }

  std::string path_;
  AVFormatContext* format_ = nullptr;
  // Owned by format_ and freed with it.
  AVStream* stream_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  int64_t nextPts_ = 0;
  bool headerWritten_ = false;
  bool writeFailed_ = false;
  int dirFd_ = -1;
  int fd_ = -1;
  std::string name_;       // in the folder
  std::string temporary_;  // the file's name until it is whole, when it has one
};

}  // namespace

bool IsVideoName(const std::string& path) {
  const std::string lower = Lowered(path);
  return EndsWith(lower, ".webm") || EndsWith(lower, ".mp4");
}

std::unique_ptr<VideoWriter> VideoWriter::Open(const std::string& path, int width, int height, int fps,
                                               std::string* error) {
  if (!IsVideoName(path)) {
    *error = "a video's name ends in .webm (VP9) or .mp4 (H.264), not '" + path + "'";
    return nullptr;
  }
  // 1281x720 is refused for .mp4 but accepted for .webm, whose colour planes are as large as the
  // picture.
  if ((width % 2 || height % 2) && !EndsWith(Lowered(path), ".webm")) {
    *error = "an MP4 video needs an even width and height, not " + std::to_string(width) + "x" + std::to_string(height);
    return nullptr;
  }
  // This level holds for the whole process, not just for this writer.
  av_log_set_level(AV_LOG_ERROR);
  auto writer = std::make_unique<FfmpegWriter>();
  // Returning null destroys the half-opened writer, whose destructor releases its descriptors and
  // removes any temporary file.
  if (!writer->Open(path, width, height, fps, error)) return nullptr;
  return writer;
}

}  // namespace tools
