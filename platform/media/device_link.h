#pragma once
// How GStreamer's threads reach the media device's object for the open file
// (file_pipeline.h): never through its own address, which may be gone when a
// callback runs (a pipeline given up on lives on in a thread that waits on the
// sound server; its streaming threads may be inside a callback while the
// device lets it go or is destroyed).
// Each registration with GStreamer holds the link, which lives until the last
// of them is released; the device cuts it before it lets its pipeline go. A
// callback acts under the link's lock, so the cut waits for the callbacks in
// flight (which never wait on the sound server) and none reaches the device
// after it.
#include <glib-object.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

template <class Device>
class DeviceLink {
 public:
  // Held once by the device, until it calls `release` after the cut.
  static DeviceLink* create(Device& device) { return new DeviceLink(device); }

  // One more holder: user data for a registration with GStreamer, whose
  // destroy notification is `release` (or `releaseClosure` for a signal).
  gpointer share() {
    holders_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  static void release(gpointer link) {
    auto* self = static_cast<DeviceLink*>(link);
    if (self->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete self;
  }
  static void releaseClosure(gpointer link, GClosure*) { release(link); }
  // One more holder, for code of ours that keeps the link (in a function
  // object GStreamer's threads call): released with its last copy.
  static std::shared_ptr<DeviceLink> held(gpointer link) {
    auto* self = static_cast<DeviceLink*>(link);
    self->share();
    return std::shared_ptr<DeviceLink>(self, [](DeviceLink* held) { release(held); });
  }

  // Returns once no callback is in flight; none reaches the device afterwards.
  void cut() {
    std::lock_guard lock(mutex_);
    device_ = nullptr;
  }

  // A callback's way in: the device, under the link's lock, while linked.
  class Attached {
   public:
    explicit Attached(gpointer link) : link_(*static_cast<DeviceLink*>(link)), lock_(link_.mutex_) {}
    explicit operator bool() const { return link_.device_ != nullptr; }
    Device* device() const { return link_.device_; }

   private:
    DeviceLink& link_;
    std::lock_guard<std::recursive_mutex> lock_;
  };

 private:
  explicit DeviceLink(Device& device) : device_(&device) {}

  std::recursive_mutex mutex_;  // a callback may set off another on its own thread
  Device* device_;
  std::atomic<int> holders_{1};
};

}  // namespace platform
