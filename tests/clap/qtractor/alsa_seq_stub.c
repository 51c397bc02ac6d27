/* LD_PRELOAD stand-in for the ALSA sequencer, for hosts that refuse to start their engine
 * without /dev/snd/seq (Qtractor: "The audio/MIDI engine could not be started"). Kernels
 * without sound support (as on these machines) have no /dev/snd at all.
 * Every call that takes a sequencer handle is answered here: a fake handle, no clients, no
 * ports to discover, no input events (the poll descriptor is an eventfd that never fires),
 * output events swallowed. Accessors of info structs still go to the real libasound.
 * Build: gcc -O2 -shared -fPIC -o libalsa_seq_stub.so alsa_seq_stub.c
 * Use:   LD_PRELOAD=/path/libalsa_seq_stub.so qtractor session.qtr
 * Needs no ALSA headers (opaque pointers only). */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

typedef struct fake_seq {
    int fd;
    int next_port;
    int next_queue;
} fake_seq;
typedef void snd_seq_t;

int snd_seq_open(snd_seq_t** h, const char* name, int streams, int mode) {
    (void)name;
    (void)streams;
    (void)mode;
    fake_seq* s = calloc(1, sizeof *s);
    if (!s) return -ENOMEM;
    s->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    *h = s;
    return 0;
}
int snd_seq_close(snd_seq_t* h) {
    fake_seq* s = h;
    if (s) {
        close(s->fd);
        free(s);
    }
    return 0;
}
int snd_seq_client_id(snd_seq_t* h) {
    (void)h;
    return 128;
}
int snd_seq_set_client_name(snd_seq_t* h, const char* n) {
    (void)h;
    (void)n;
    return 0;
}
int snd_seq_alloc_queue(snd_seq_t* h) { return ((fake_seq*)h)->next_queue++; }
int snd_seq_free_queue(snd_seq_t* h, int q) {
    (void)h;
    (void)q;
    return 0;
}
int snd_seq_control_queue(snd_seq_t* h, int q, int type, int value, void* ev) {
    (void)h;
    (void)q;
    (void)type;
    (void)value;
    (void)ev;
    return 0;
}
int snd_seq_create_simple_port(snd_seq_t* h, const char* name, unsigned caps, unsigned type) {
    (void)name;
    (void)caps;
    (void)type;
    return ((fake_seq*)h)->next_port++;
}
int snd_seq_delete_simple_port(snd_seq_t* h, int port) {
    (void)h;
    (void)port;
    return 0;
}
int snd_seq_drain_output(snd_seq_t* h) {
    (void)h;
    return 0;
}
int snd_seq_drop_input(snd_seq_t* h) {
    (void)h;
    return 0;
}
int snd_seq_drop_output(snd_seq_t* h) {
    (void)h;
    return 0;
}
int snd_seq_event_input(snd_seq_t* h, void** ev) {
    (void)h;
    *ev = NULL;
    return -EAGAIN;
}
int snd_seq_event_input_pending(snd_seq_t* h, int fetch) {
    (void)h;
    (void)fetch;
    return 0;
}
int snd_seq_event_output(snd_seq_t* h, void* ev) {
    (void)h;
    (void)ev;
    return 0;
}
int snd_seq_event_output_direct(snd_seq_t* h, void* ev) {
    (void)h;
    (void)ev;
    return 0;
}
int snd_seq_get_any_client_info(snd_seq_t* h, int c, void* i) {
    (void)h;
    (void)c;
    (void)i;
    return -ENOENT;
}
int snd_seq_get_any_port_info(snd_seq_t* h, int c, int p, void* i) {
    (void)h;
    (void)c;
    (void)p;
    (void)i;
    return -ENOENT;
}
/* own ports: the caller's (zeroed) info struct is left as is */
int snd_seq_get_port_info(snd_seq_t* h, int p, void* i) {
    (void)h;
    (void)p;
    (void)i;
    return 0;
}
int snd_seq_set_port_info(snd_seq_t* h, int p, void* i) {
    (void)h;
    (void)p;
    (void)i;
    return 0;
}
/* no queue status: callers then skip their MIDI-vs-audio drift correction */
int snd_seq_get_queue_status(snd_seq_t* h, int q, void* st) {
    (void)h;
    (void)q;
    (void)st;
    return -ENODEV;
}
/* mirrors struct snd_seq_queue_tempo of the kernel ABI */
struct queue_tempo {
    int queue;
    unsigned int tempo;
    int ppq;
    unsigned int skew_value, skew_base;
    char reserved[24];
};
int snd_seq_get_queue_tempo(snd_seq_t* h, int q, void* t) {
    (void)h;
    struct queue_tempo* qt = t;
    memset(qt, 0, sizeof *qt);
    qt->queue = q;
    qt->tempo = 500000;
    qt->ppq = 96;
    qt->skew_value = qt->skew_base = 0x10000;
    return 0;
}
int snd_seq_set_queue_tempo(snd_seq_t* h, int q, void* t) {
    (void)h;
    (void)q;
    (void)t;
    return 0;
}
int snd_seq_set_queue_timer(snd_seq_t* h, int q, void* t) {
    (void)h;
    (void)q;
    (void)t;
    return 0;
}
int snd_seq_poll_descriptors_count(snd_seq_t* h, short events) {
    (void)h;
    (void)events;
    return 1;
}
int snd_seq_poll_descriptors(snd_seq_t* h, struct pollfd* p, unsigned space, short events) {
    if (space < 1) return 0;
    p[0].fd = ((fake_seq*)h)->fd;
    p[0].events = events;
    p[0].revents = 0;
    return 1;
}
int snd_seq_query_next_client(snd_seq_t* h, void* i) {
    (void)h;
    (void)i;
    return -ENOENT;
}
int snd_seq_query_next_port(snd_seq_t* h, void* i) {
    (void)h;
    (void)i;
    return -ENOENT;
}
int snd_seq_query_port_subscribers(snd_seq_t* h, void* s) {
    (void)h;
    (void)s;
    return -ENOENT;
}
int snd_seq_remove_events(snd_seq_t* h, void* r) {
    (void)h;
    (void)r;
    return 0;
}
int snd_seq_subscribe_port(snd_seq_t* h, void* s) {
    (void)h;
    (void)s;
    return 0;
}
int snd_seq_unsubscribe_port(snd_seq_t* h, void* s) {
    (void)h;
    (void)s;
    return 0;
}
