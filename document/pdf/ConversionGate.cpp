#include "document/pdf/ConversionGate.h"

#include "document/pdf/PdfLimits.h"

namespace vd::files {

ConversionGate& ConversionGate::shared() {
  static auto* gate = new ConversionGate(kMaxConcurrentConversions);
  return *gate;
}

ConversionGate::Slot::Slot(ConversionGate& gate) : gate_(gate) {
  std::unique_lock lock(gate_.mutex_);
  uint64_t ticket = gate_.nextTicket_++;
  gate_.freed_.wait(lock, [&] { return ticket == gate_.serving_ && gate_.free_ > 0; });
  ++gate_.serving_;
  --gate_.free_;
  ++gate_.running_;
  gate_.freed_.notify_all();
}

ConversionGate::Slot::~Slot() {
  {
    std::lock_guard lock(gate_.mutex_);
    ++gate_.free_;
    --gate_.running_;
  }
  gate_.freed_.notify_all();
}

int ConversionGate::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace vd::files
