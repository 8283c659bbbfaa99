#include "document/services/pictures/ImgDecoders.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace vd::files {

Pixels::Pixels(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  *this = zeroed(bytes.size());
  if (data_) std::memcpy(data_, bytes.data(), bytes.size());
}

namespace {

// A block of its own pages, so that untouched parts of a canvas cost nothing and a freed picture
// goes back to the system at once (the C library would keep large blocks once it has raised its
// own threshold for mapping them).
struct Mapped {
  void* block;
  size_t size;
  static void release(void* owner) {
    auto* m = static_cast<Mapped*>(owner);
    munmap(m->block, m->size);
    delete m;
  }
};

}  // namespace

Pixels Pixels::zeroed(size_t size) {
  if (size == 0) return {};
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return {};
  auto* owner = new (std::nothrow) Mapped{block, size};
  if (!owner) {
    munmap(block, size);
    return {};
  }
  return adopt(static_cast<uint8_t*>(block), size, Mapped::release, owner);
}

Pixels Pixels::adopt(uint8_t* data, size_t size, void (*release)(void*), void* owner) {
  Pixels p;
  p.owner_ = std::unique_ptr<void, void (*)(void*)>(owner, release);
  p.data_ = data;
  p.size_ = size;
  return p;
}

namespace Img {

namespace detail {

namespace {

bool startsWith(std::string_view data, std::string_view magic) {
  return data.size() >= magic.size() && data.compare(0, magic.size(), magic) == 0;
}

// An ISO media file (HEIF) whose first box names a brand of still pictures or sequences.
bool isHeif(std::string_view data) {
  if (data.size() < 12 || data.substr(4, 4) != "ftyp") return false;
  std::string_view brand = data.substr(8, 4);
  for (std::string_view b : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (brand == b) return true;
  return false;
}

}  // namespace

bool decode(std::string_view data, Rows& rows) {
  if (startsWith(data, std::string_view("II*\0", 4)) || startsWith(data, std::string_view("MM\0*", 4)) ||
      startsWith(data, std::string_view("II+\0", 4)) || startsWith(data, std::string_view("MM\0+", 4)))
    return decodeTiff(data, rows);
  if (startsWith(data, "RIFF") && data.size() >= 12 && data.substr(8, 4) == "WEBP") return decodeWebP(data, rows);
  if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a")) return decodeGif(data, rows);
  if (isHeif(data)) return decodeHeif(data, rows);
  if (startsWith(data, "\xFF\xD8")) return decodeJpeg(data, rows);
  if (startsWith(data, "\x89PNG\r\n\x1a\n")) return decodePng(data, rows);
  if (startsWith(data, "BM")) return decodeBmp(data, rows);
  return false;
}

}  // namespace detail

namespace {

using namespace detail;

// Admits kDecodesAtOnce callers at a time: each decode may hold a picture and its work buffers.
class DecodeSlot {
 public:
  DecodeSlot() { gate().wait(); }
  ~DecodeSlot() { gate().signal(); }
  DecodeSlot(const DecodeSlot&) = delete;
  DecodeSlot& operator=(const DecodeSlot&) = delete;

 private:
  class Gate {
   public:
    void wait() {
      std::unique_lock lock(mutex_);
      free_.wait(lock, [this] { return busy_ < kDecodesAtOnce; });
      ++busy_;
    }
    void signal() {
      {
        std::lock_guard lock(mutex_);
        --busy_;
      }
      free_.notify_one();
    }

   private:
    std::mutex mutex_;
    std::condition_variable free_;
    int busy_ = 0;
  };
  static Gate& gate() {
    static Gate slots;
    return slots;
  }
};

// The one decode of a picture for the page. Once the header's size is known, a picture whose
// bytes may be kept is only checked to decode; any other is shrunk into a PNG.
class PageRows : public Rows {
 public:
  explicit PageRows(bool keepable) : keepable_(keepable) {}
  Size want(Size full) override {
    kept_ = keepable_ && readable(full) && std::max(full.width, full.height) <= uint32_t(kPageMaxSide);
    return used().want(full);
  }
  bool needsPixels() const override { return kept_ ? check_.needsPixels() : redraw_.needsPixels(); }
  void opaque() override { used().opaque(); }
  bool start(Size size, bool premultiplied, std::string_view profile) override {
    return used().start(size, premultiplied, profile);
  }
  bool row(const uint8_t* rgba) override { return used().row(rgba); }
  bool skipRest() override { return used().skipRest(); }
  bool whole(Pixels pixels, Size size, bool premultiplied, std::string_view profile) override {
    return used().whole(std::move(pixels), size, premultiplied, profile);
  }
  // The page's bytes once the decode has ended well: `data` itself or the PNG.
  std::optional<std::string> take(std::string_view data) {
    if (!used().finished()) return std::nullopt;
    if (kept_) return std::string(data);
    return png_.take();
  }

 private:
  Fit& used() { return kept_ ? check_ : redraw_; }
  bool keepable_;
  bool kept_ = false;
  Fit check_{uint32_t(kPageMaxSide), nullptr};
  PngSink png_;
  Fit redraw_{uint32_t(kPageMaxSide), &png_};
};

}  // namespace

std::optional<Picture> cg(std::string_view data) {
  DecodeSlot slot;
  PictureSink sink;
  Fit fit(UINT32_MAX, &sink);
  if (!decode(data, fit) || !fit.finished()) return std::nullopt;
  return sink.take();
}

std::optional<std::string> forPage(std::string_view data, std::string_view ext) {
  DecodeSlot slot;
  PageRows rows(ext == "png" || ext == "jpg" || ext == "jpeg");
  if (!decode(data, rows)) return std::nullopt;
  return rows.take(data);
}

}  // namespace Img

}  // namespace vd::files
