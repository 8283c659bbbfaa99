// Lets a few PDF conversions run at once and queues the rest.
//
// Each conversion holds the file's bytes, qpdf's objects and the pages' SVG; several large files
// opened together would add these up. An open takes a slot before it reads the file and gives it
// back when its pages are made; the others wait their turn, first come first served.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vd::files {

class ConversionGate {
 public:
  explicit ConversionGate(int slots) : free_(slots) {}

  // The gate the document program's opens share (kMaxConcurrentConversions slots).
  static ConversionGate& shared();

  // Holds one slot while it lives, waiting for one to come free.
  class Slot {
   public:
    explicit Slot(ConversionGate& gate);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    ConversionGate& gate_;
  };

  int running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
  int running_ = 0;
  uint64_t nextTicket_ = 0;  // tickets keep the waiters in their order of arrival
  uint64_t serving_ = 0;
};

}  // namespace vd::files
