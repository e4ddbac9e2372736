// SPDX-License-Identifier: GPL-3.0-or-later
// Records the monitor of a PipeWire sink as u8 mono at 44,100 Hz to standard
// output, and writes one line per buffer to the timing file: the graph
// cycle's monotonic time in nanoseconds, the index of the buffer's first
// sample, its length and its chunk flags. The cycle time comes from the
// graph's driver, so it tells when each sample went through the sink however
// late this process ran: the live-audio bench's time base on PipeWire.
//
// Usage: pw_monitor_recorder SINK_NAME TIMING_FILE > samples.raw
// Stops on SIGINT or SIGTERM.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdbool.h>
#include <spa/param/audio/format-utils.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

struct recorder {
  struct pw_main_loop* loop;
  struct pw_stream* stream;
  FILE* timing;
  uint64_t samples;
};

static void write_all(const uint8_t* bytes, uint32_t size) {
  for (uint32_t done = 0; done < size;) {
    const ssize_t written = write(STDOUT_FILENO, bytes + done, size - done);
    if (written <= 0) return;
    done += (uint32_t)written;
  }
}

static void record(struct recorder* self, struct pw_buffer* buffer, int64_t cycle_nsec) {
  struct spa_data* block = &buffer->buffer->datas[0];
  const uint32_t offset = SPA_MIN(block->chunk->offset, block->maxsize);
  const uint32_t size = SPA_MIN(block->chunk->size, block->maxsize - offset);
  if (block->data == NULL || size == 0) return;
  fprintf(self->timing, "%lld %llu %u %d\n", (long long)cycle_nsec, (unsigned long long)self->samples, size,
          block->chunk->flags);
  // A null sink with nothing to play hands on buffers of zero bytes, which
  // in u8 are the lowest level, not silence (128); no sound is a whole
  // buffer of them, so they are written as the silence they stand for.
  static uint8_t silence[65536];
  if (silence[0] != 128) memset(silence, 128, sizeof silence);
  const uint8_t* bytes = (const uint8_t*)block->data + offset;
  if (size <= sizeof silence && bytes[0] == 0 && memcmp(bytes, bytes + 1, size - 1) == 0) bytes = silence;
  write_all(bytes, size);
  self->samples += size;
}

// Buffers may wait while this process is late: all are taken, the newest
// from the cycle the graph's clock reports and each older one a cycle of
// its own length before the next.
static void on_process(void* data) {
  struct recorder* self = data;
  // The recorder stands for the listener's sound card: it runs in real
  // time, as the server's own threads do, so that busy loops on the machine
  // cannot hold it back (where the system allows it).
  static bool scheduled;
  if (!scheduled) {
    scheduled = true;
    struct sched_param priority = {.sched_priority = 70};
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) != 0)
      fprintf(stderr, "pw_monitor_recorder: not real-time; a loaded machine may make it drop sound\n");
  }
  struct pw_buffer* buffers[64];
  int count = 0;
  struct pw_buffer* buffer;
  while (count < 64 && (buffer = pw_stream_dequeue_buffer(self->stream)) != NULL) buffers[count++] = buffer;
  struct pw_time time;
  if (count == 0 || pw_stream_get_time_n(self->stream, &time, sizeof time) != 0) {
    for (int i = 0; i < count; i++) pw_stream_queue_buffer(self->stream, buffers[i]);
    return;
  }
  int64_t starts[64];
  int64_t start = time.now;
  for (int i = count - 1; i >= 0; i--) {
    starts[i] = start;
    if (i > 0) {
      const struct spa_data* before = &buffers[i - 1]->buffer->datas[0];
      start -= (int64_t)before->chunk->size * 1000000000LL / 44100;
    }
  }
  for (int i = 0; i < count; i++) {
    record(self, buffers[i], starts[i]);
    pw_stream_queue_buffer(self->stream, buffers[i]);
  }
}

static const struct pw_stream_events stream_events = {
    PW_VERSION_STREAM_EVENTS,
    .process = on_process,
};

static void on_signal(void* data, int signal_number) {
  (void)signal_number;
  pw_main_loop_quit(((struct recorder*)data)->loop);
}

int main(int argc, char* argv[]) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s SINK_NAME TIMING_FILE\n", argv[0]);
    return 2;
  }
  struct recorder self = {0};
  self.timing = fopen(argv[2], "w");
  // Room for seconds of sound, should the reader fall behind for a while.
  fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
  if (self.timing == NULL) {
    perror(argv[2]);
    return 1;
  }
  pw_init(&argc, &argv);
  self.loop = pw_main_loop_new(NULL);
  pw_loop_add_signal(pw_main_loop_get_loop(self.loop), SIGINT, on_signal, &self);
  pw_loop_add_signal(pw_main_loop_get_loop(self.loop), SIGTERM, on_signal, &self);
  struct pw_properties* properties =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                        "Production", PW_KEY_TARGET_OBJECT, argv[1], PW_KEY_STREAM_CAPTURE_SINK, "true", NULL);
  self.stream = pw_stream_new_simple(pw_main_loop_get_loop(self.loop), "bench-recorder", properties,
                                     &stream_events, &self);
  uint8_t pod_buffer[1024];
  struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod_buffer, sizeof pod_buffer);
  struct spa_audio_info_raw format = {.format = SPA_AUDIO_FORMAT_U8, .rate = 44100, .channels = 1};
  format.position[0] = SPA_AUDIO_CHANNEL_MONO;
  const struct spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
  if (pw_stream_connect(self.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS,
                        params, 1) < 0) {
    fprintf(stderr, "cannot connect to the sink %s\n", argv[1]);
    return 1;
  }
  pw_main_loop_run(self.loop);
  pw_stream_destroy(self.stream);
  pw_main_loop_destroy(self.loop);
  fclose(self.timing);
  pw_deinit();
  return 0;
}
