// SPDX-License-Identifier: MIT
// Tells when the compositor's first output shows a changed frame: it asks for a copy of each
// frame that has damage (screencopy with damage) and prints "frame NS" for each, NS being the
// monotonic clock when the copy was ready, so a benchmark sees from outside when a popup's
// first frame reached the screen. Runs until it is ended.
#include "wayland-screencopy-client-protocol.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Handed to the callbacks as their data pointer. A non-null frame means a capture is under way;
// onReady and onFailed set it back to null, which makes the loop in main ask for the next one. The
// buffer is made once and then reused by later frames.
struct State {
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    wl_buffer* buffer = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    bool failed = false;
};

// Runs during the roundtrip in main. The first output announced is kept and later ones are passed
// over. The screencopy manager is bound at version 2, the first that has copy_with_damage.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* s = static_cast<State*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0)
        s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (!s->output && std::strcmp(interface, wl_output_interface.name) == 0)
        s->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
        s->screencopy = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 2));
}
void globalRemove(void*, wl_registry*, uint32_t) {}

void onBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
              uint32_t height, uint32_t stride) {
    auto* s = static_cast<State*>(data);
    if (!s->buffer) {
        // Stride counts bytes per row, so 1080 rows of 7680 bytes need 8294400 bytes.
        const size_t size = size_t(stride) * height;
        const int fd = memfd_create("frame", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
            s->failed = true;
            return;
        }
        wl_shm_pool* pool = wl_shm_create_pool(s->shm, fd, int32_t(size));
        s->buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(width), int32_t(height), int32_t(stride), format);
        // The buffer keeps the shared memory alive by itself, so neither the pool nor the
        // descriptor is needed once it exists.
        wl_shm_pool_destroy(pool);
        close(fd);
    }
    // The compositor holds this copy back until the output has damage, so an unchanged screen
    // prints nothing.
    zwlr_screencopy_frame_v1_copy_with_damage(frame, s->buffer);
}
void onFlags(void*, zwlr_screencopy_frame_v1*, uint32_t) {}
// The compositor's own timestamp arrives in the last three arguments and is ignored. The clock is
// read here instead, so the printed time includes the event's way to this process: 12 s and 345 ns
// print as 12000000345.
void onReady(void* data, zwlr_screencopy_frame_v1* frame, uint32_t, uint32_t, uint32_t) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("frame %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // Output to a pipe is block-buffered, so without the flush a reader would get the lines late
    // and in batches.
    std::fflush(stdout);
    zwlr_screencopy_frame_v1_destroy(frame);
    static_cast<State*>(data)->frame = nullptr;
}
// A failed copy prints no line; clearing the frame lets main try again.
void onFailed(void* data, zwlr_screencopy_frame_v1* frame) {
    zwlr_screencopy_frame_v1_destroy(frame);
    static_cast<State*>(data)->frame = nullptr;
}
void onDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "frame_clock: no compositor\n");
        return 1;
    }
    State s;
    static const wl_registry_listener registryListener = {global, globalRemove};
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &s);
    // Returns once the server has answered the registry request, so the globals have been
    // announced before the check below.
    wl_display_roundtrip(display);
    if (!s.shm || !s.output || !s.screencopy) {
        std::fprintf(stderr, "frame_clock: the compositor offers no screencopy\n");
        return 1;
    }
    // The handlers stand in the order of the protocol's events, up to the damage event that
    // version 2 added.
    static const zwlr_screencopy_frame_v1_listener frameListener = {onBuffer, onFlags, onReady, onFailed, onDamage};
    std::printf("ready\n");
    std::fflush(stdout);
    while (!s.failed) {
        if (!s.frame) {
            // The 0 leaves the pointer out of the copied picture.
            s.frame = zwlr_screencopy_manager_v1_capture_output(s.screencopy, 0, s.output);
            zwlr_screencopy_frame_v1_add_listener(s.frame, &frameListener, &s);
        }
        // Sends the pending requests, then blocks until events arrive and runs their callbacks. A
        // negative result means the connection is lost.
        if (wl_display_dispatch(display) < 0)
            return 1;
    }
    return 1;
}
