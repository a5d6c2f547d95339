/* HID devices made with the kernel's /dev/uhid, driven line by line on
 * standard input, for the real-kernel tests. One process plays several
 * devices; each has its own /dev/uhid descriptor.
 *
 * Commands (fields separated by single spaces):
 *   create NAME VID PID DESCRIPTOR PRODUCT SERIAL
 *       VID and PID in hex, DESCRIPTOR the report descriptor as hex digits,
 *       PRODUCT and SERIAL percent-encoded UTF-8 ("-" for an empty text).
 *       The device is on the USB bus, so hidapi names it by these strings.
 *   input NAME HEX          one input report, exactly these bytes (report ID
 *                           first when the descriptor numbers its reports)
 *   flood NAME COUNT PERIOD_US PREFIX KELVIN RISE
 *                           COUNT input reports, one every PERIOD_US: PREFIX
 *                           (hex, "-" for none), then report i carries
 *                           KELVIN + min(i, RISE) as 32 bits little endian,
 *                           then four zero bytes. Late reports are sent at
 *                           once, so the rate holds on average.
 *   destroy NAME            unplug
 *   usb NAME                from now on the device treats report ID 0 as
 *                           real USB does: a device without numbered reports
 *                           gets output and set-report data without the
 *                           leading 00 that uhid passes through, and its
 *                           get-report answers for report 0 start with 00
 *   reply NAME COMMAND ANSWERS
 *                           answers each output or set-report whose data
 *                           start with COMMAND (hex) with the next of
 *                           ANSWERS (hex, comma-separated, the last one
 *                           given again; "-" for silence), sent as input
 *                           reports of 8 bytes each
 *   feature NAME HEX        what get-report answers (after the 00 above)
 *   relays NAME KIND ID     the device plays a relay board, as a usb device:
 *                           KIND "feature" (16c0:05df: FF n on, FD n off,
 *                           FE/FC all, taken from feature and output reports
 *                           alike; get-report answers the five bytes of ID
 *                           (hex), two zeros and the relays) or "byte"
 *                           (0519:2018: output F0+n on, 0n off, F9/09 all)
 * End of input unplugs every device and ends the program.
 *
 * Lines written to standard output, each flushed at once:
 *   ready | created NAME | destroyed NAME | start NAME | stop NAME |
 *   open NAME | close NAME | out NAME XX XX ... (every output report the
 *   kernel hands over, report ID first; what the wire carries for a usb
 *   device) | set NAME XX XX ... (a usb device's set-report data, likewise) |
 *   relays NAME XX (a relay board's relays after a command changed them,
 *   relay 1 the lowest bit) | flooded NAME COUNT ELAPSED_US | error TEXT
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_DEVICES 8
#define MAX_LINE 8192

struct flood {
    int active;
    long remaining;
    long sent;
    long period_ns;
    int64_t next_due_ns;
    int64_t started_ns;
    uint8_t prefix[8];
    size_t prefix_size;
    uint32_t kelvin;
    long rise;
};

#define MAX_REPLIES 4
#define MAX_ANSWERS 8
#define MAX_ANSWER 64

struct reply {
    uint8_t command[16];
    size_t command_size;
    uint8_t answer[MAX_ANSWERS][MAX_ANSWER];
    size_t answer_size[MAX_ANSWERS];
    int answers; /* 0: silent */
    int next;
};

struct device {
    char name[32];
    int fd; /* -1: slot free */
    struct flood flood;
    int numbered; /* the descriptor has report IDs */
    int usb;      /* report ID 0 as real USB handles it */
    struct reply replies[MAX_REPLIES];
    int reply_count;
    uint8_t feature[MAX_ANSWER];
    size_t feature_size;
    enum { NOT_RELAYS, FEATURE_RELAYS, BYTE_RELAYS } relay_kind;
    uint8_t relays;
};

static struct device devices[MAX_DEVICES];

static int64_t now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

static struct device* find_device(const char* name) {
    for (int i = 0; i < MAX_DEVICES; ++i)
        if (devices[i].fd >= 0 && strcmp(devices[i].name, name) == 0) return &devices[i];
    return NULL;
}

static struct device* free_slot(void) {
    for (int i = 0; i < MAX_DEVICES; ++i)
        if (devices[i].fd < 0) return &devices[i];
    return NULL;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* "-" is no bytes. Returns the byte count, -1 when the text is not hex or
 * does not fit. */
static long parse_hex(const char* text, uint8_t* out, size_t capacity) {
    if (strcmp(text, "-") == 0) return 0;
    size_t length = strlen(text);
    if (length % 2 || length / 2 > capacity) return -1;
    for (size_t i = 0; i < length / 2; ++i) {
        int high = hex_value(text[2 * i]), low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return -1;
        out[i] = (uint8_t)(high << 4 | low);
    }
    return (long)(length / 2);
}

/* Percent-decodes into a field of the kernel's request; "-" is empty. */
static int decode_text(const char* text, uint8_t* out, size_t capacity) {
    memset(out, 0, capacity);
    if (strcmp(text, "-") == 0) return 0;
    size_t used = 0;
    for (const char* p = text; *p; ++p) {
        int c = (unsigned char)*p;
        if (c == '%') {
            int high = hex_value(p[1]), low = high < 0 ? -1 : hex_value(p[2]);
            if (low < 0) return -1;
            c = high << 4 | low;
            p += 2;
        }
        if (used + 1 >= capacity) return -1; /* keep the terminating zero */
        out[used++] = (uint8_t)c;
    }
    return 0;
}

/* True when a Report ID item (tag 0x84) is among the descriptor's short items. */
static int has_report_ids(const uint8_t* descriptor, size_t size) {
    for (size_t at = 0; at < size;) {
        uint8_t prefix = descriptor[at];
        if (prefix == 0xFE) { /* a long item: its data size is the next byte */
            at += 3 + (at + 1 < size ? descriptor[at + 1] : 0);
            continue;
        }
        if ((prefix & 0xFC) == 0x84) return 1;
        at += 1 + ((prefix & 3) == 3 ? 4 : (prefix & 3));
    }
    return 0;
}

static int send_event(struct device* device, const struct uhid_event* event) {
    if (write(device->fd, event, sizeof *event) == (ssize_t)sizeof *event) return 0;
    say("error write to %s: %s", device->name, strerror(errno));
    return -1;
}

static void create_device(char** field) {
    if (find_device(field[0])) {
        say("error %s exists", field[0]);
        return;
    }
    struct device* device = free_slot();
    if (!device) {
        say("error too many devices");
        return;
    }
    static struct uhid_event event;
    memset(&event, 0, sizeof event);
    event.type = UHID_CREATE2;
    struct uhid_create2_req* req = &event.u.create2;
    long rd_size = parse_hex(field[3], req->rd_data, sizeof req->rd_data);
    if (rd_size <= 0 || decode_text(field[4], req->name, sizeof req->name) ||
        decode_text(field[5], req->uniq, sizeof req->uniq)) {
        say("error bad create line for %s", field[0]);
        return;
    }
    req->rd_size = (uint16_t)rd_size;
    req->bus = BUS_USB;
    req->vendor = (uint32_t)strtoul(field[1], NULL, 16);
    req->product = (uint32_t)strtoul(field[2], NULL, 16);
    snprintf((char*)req->phys, sizeof req->phys, "uhid/%s", field[0]);
    device->fd = open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (device->fd < 0) {
        say("error /dev/uhid: %s", strerror(errno));
        return;
    }
    snprintf(device->name, sizeof device->name, "%s", field[0]);
    memset(&device->flood, 0, sizeof device->flood);
    device->numbered = has_report_ids(req->rd_data, (size_t)rd_size);
    device->usb = 0;
    device->reply_count = 0;
    device->feature_size = 0;
    device->relay_kind = NOT_RELAYS;
    device->relays = 0;
    if (send_event(device, &event) == 0) {
        say("created %s", device->name);
        return;
    }
    close(device->fd);
    device->fd = -1;
}

static void destroy_device(struct device* device) {
    struct uhid_event event = {.type = UHID_DESTROY};
    send_event(device, &event);
    close(device->fd);
    device->fd = -1;
    say("destroyed %s", device->name);
}

static int send_input(struct device* device, const uint8_t* data, size_t size) {
    static struct uhid_event event;
    memset(&event, 0, sizeof event);
    event.type = UHID_INPUT2;
    event.u.input2.size = (uint16_t)size;
    memcpy(event.u.input2.data, data, size);
    return send_event(device, &event);
}

static void input_command(struct device* device, const char* hex) {
    uint8_t data[UHID_DATA_MAX];
    long size = parse_hex(hex, data, sizeof data);
    if (size <= 0) {
        say("error bad report for %s", device->name);
        return;
    }
    send_input(device, data, (size_t)size);
}

static void flood_command(struct device* device, char** field) {
    struct flood* flood = &device->flood;
    memset(flood, 0, sizeof *flood);
    long prefix_size = parse_hex(field[3], flood->prefix, sizeof flood->prefix);
    if (prefix_size < 0) {
        say("error bad flood prefix for %s", device->name);
        return;
    }
    flood->prefix_size = (size_t)prefix_size;
    flood->remaining = strtol(field[1], NULL, 10);
    flood->period_ns = strtol(field[2], NULL, 10) * 1000;
    flood->kelvin = (uint32_t)strtoul(field[4], NULL, 10);
    flood->rise = strtol(field[5], NULL, 10);
    flood->started_ns = flood->next_due_ns = now_ns();
    flood->active = 1;
}

/* Sends every flood report that is due; announces the end. */
static void run_flood(struct device* device, int64_t now) {
    struct flood* flood = &device->flood;
    while (flood->remaining > 0 && flood->next_due_ns <= now) {
        uint8_t report[16] = {0};
        memcpy(report, flood->prefix, flood->prefix_size);
        uint32_t value = flood->kelvin + (uint32_t)(flood->sent < flood->rise ? flood->sent : flood->rise);
        for (int i = 0; i < 4; ++i) report[flood->prefix_size + i] = (uint8_t)(value >> (8 * i));
        if (send_input(device, report, flood->prefix_size + 8) < 0) {
            flood->remaining = 0; /* device gone: the flood ends short */
            break;
        }
        --flood->remaining;
        ++flood->sent;
        flood->next_due_ns += flood->period_ns;
    }
    if (flood->active && flood->remaining == 0) {
        say("flooded %s %ld %lld", device->name, flood->sent, (long long)((now_ns() - flood->started_ns) / 1000));
        flood->active = 0;
    }
}

static void print_data(struct device* device, const char* what, const uint8_t* data, size_t size) {
    char line[3 * 64 + 64];
    int used = snprintf(line, sizeof line, "%s %s", what, device->name);
    for (size_t i = 0; i < size && i < 64; ++i)
        used += snprintf(line + used, sizeof line - (size_t)used, " %02X", data[i]);
    say("%s", line);
}

/* What the device gets of data the kernel hands over for report `number`:
 * real USB never carries the report ID 0 of a device without numbered
 * reports. */
static size_t wire_offset(const struct device* device, const uint8_t* data, size_t size, unsigned number) {
    return device->usb && !device->numbered && number == 0 && size > 0 && data[0] == 0 ? 1 : 0;
}

/* Sends the next answer of the reply whose command the data start with. */
static void answer_command(struct device* device, const uint8_t* data, size_t size) {
    for (int r = 0; r < device->reply_count; ++r) {
        struct reply* reply = &device->replies[r];
        if (size < reply->command_size || memcmp(data, reply->command, reply->command_size) != 0) continue;
        if (reply->answers == 0) return;
        int n = reply->next < reply->answers ? reply->next++ : reply->answers - 1;
        for (size_t at = 0; at < reply->answer_size[n]; at += 8) {
            size_t left = reply->answer_size[n] - at;
            send_input(device, reply->answer[n] + at, left < 8 ? left : 8);
        }
        return;
    }
}

static void switch_relays(struct device* device, int relay, int on) {
    uint8_t bits = relay == 0 ? 0xFF : relay <= 8 ? (uint8_t)(1u << (relay - 1)) : 0;
    device->relays = on ? device->relays | bits : device->relays & (uint8_t)~bits;
}

/* A relay board's command; the relays are announced when they change, and
 * a feature board's state report (id, two zeros, relays) follows them. */
static void relay_command(struct device* device, const uint8_t* data, size_t size) {
    uint8_t before = device->relays;
    if (device->relay_kind == FEATURE_RELAYS && size >= 1) {
        if (data[0] == 0xFE || data[0] == 0xFC) switch_relays(device, 0, data[0] == 0xFE);
        if ((data[0] == 0xFF || data[0] == 0xFD) && size >= 2) switch_relays(device, data[1], data[0] == 0xFF);
        device->feature[7] = device->relays;
    } else if (device->relay_kind == BYTE_RELAYS && size >= 1 && (data[0] & 0xF0) % 0xF0 == 0) {
        int relay = data[0] & 0x0F;
        switch_relays(device, relay == 9 ? 0 : relay, (data[0] & 0xF0) == 0xF0);
    }
    if (device->relays != before) say("relays %s %02X", device->name, device->relays);
}

static void take_output(struct device* device, const struct uhid_output_req* output) {
    size_t skip = wire_offset(device, output->data, output->size, 0);
    print_data(device, "out", output->data + skip, output->size - skip);
    answer_command(device, output->data + skip, output->size - skip);
    if (device->relay_kind != NOT_RELAYS) relay_command(device, output->data + skip, output->size - skip);
}

/* Requests for reports are answered, or the kernel waits seconds for each.
 * A device that plays plain uhid refuses get-report. */
static void answer_report_request(struct device* device, const struct uhid_event* request) {
    static struct uhid_event reply;
    memset(&reply, 0, sizeof reply);
    if (request->type == UHID_GET_REPORT) {
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = request->u.get_report.id;
        struct uhid_get_report_reply_req* answer = &reply.u.get_report_reply;
        if (!device->usb) {
            answer->err = EIO;
        } else {
            size_t lead = !device->numbered && request->u.get_report.rnum == 0 ? 1 : 0; /* the 00 of real USB */
            memcpy(answer->data + lead, device->feature, device->feature_size);
            answer->size = (uint16_t)(lead + device->feature_size);
        }
    } else {
        const struct uhid_set_report_req* set = &request->u.set_report;
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = set->id;
        if (device->usb) {
            size_t skip = wire_offset(device, set->data, set->size, set->rnum);
            print_data(device, "set", set->data + skip, set->size - skip);
            answer_command(device, set->data + skip, set->size - skip);
            if (device->relay_kind != NOT_RELAYS) relay_command(device, set->data + skip, set->size - skip);
        }
    }
    send_event(device, &reply);
}

/* reply NAME COMMAND ANSWERS */
static void reply_command(struct device* device, char** field) {
    struct reply parsed;
    memset(&parsed, 0, sizeof parsed);
    long size = parse_hex(field[1], parsed.command, sizeof parsed.command);
    int bad = size <= 0;
    parsed.command_size = (size_t)(size > 0 ? size : 0);
    if (!bad && strcmp(field[2], "-") != 0)
        for (char *answer = field[2], *next; answer && !bad; answer = next) {
            next = strchr(answer, ',');
            if (next) *next++ = '\0';
            long n = parsed.answers < MAX_ANSWERS ? parse_hex(answer, parsed.answer[parsed.answers], MAX_ANSWER) : -1;
            bad = n <= 0;
            if (!bad) parsed.answer_size[parsed.answers++] = (size_t)n;
        }
    if (bad) {
        say("error bad reply for %s", device->name);
        return;
    }
    for (int r = 0; r < device->reply_count; ++r)
        if (device->replies[r].command_size == parsed.command_size &&
            memcmp(device->replies[r].command, parsed.command, parsed.command_size) == 0) {
            device->replies[r] = parsed;
            return;
        }
    if (device->reply_count == MAX_REPLIES) {
        say("error too many replies for %s", device->name);
        return;
    }
    device->replies[device->reply_count++] = parsed;
}

static void feature_command(struct device* device, const char* hex) {
    long size = parse_hex(hex, device->feature, sizeof device->feature);
    device->feature_size = (size_t)(size > 0 ? size : 0);
    if (size < 0) say("error bad feature for %s", device->name);
}

/* relays NAME KIND ID */
static void relays_command(struct device* device, char** field) {
    uint8_t id[5];
    int feature = strcmp(field[0], "feature") == 0;
    if (parse_hex(field[1], id, sizeof id) != 5 || (!feature && strcmp(field[0], "byte") != 0)) {
        say("error bad relays line for %s", device->name);
        return;
    }
    device->usb = 1;
    device->relay_kind = feature ? FEATURE_RELAYS : BYTE_RELAYS;
    device->relays = 0;
    memset(device->feature, 0, 8);
    memcpy(device->feature, id, sizeof id);
    device->feature_size = feature ? 8 : 0;
}

static void read_kernel_events(struct device* device) {
    static struct uhid_event event;
    while (read(device->fd, &event, sizeof event) > 0) {
        switch (event.type) {
            case UHID_START: say("start %s", device->name); break;
            case UHID_STOP: say("stop %s", device->name); break;
            case UHID_OPEN: say("open %s", device->name); break;
            case UHID_CLOSE: say("close %s", device->name); break;
            case UHID_OUTPUT: take_output(device, &event.u.output); break;
            case UHID_GET_REPORT:
            case UHID_SET_REPORT: answer_report_request(device, &event); break;
            default: break;
        }
    }
}

/* Splits at single spaces; returns the field count. */
static int split(char* line, char** field, int capacity) {
    int count = 0;
    for (char* token = strtok(line, " "); token && count < capacity; token = strtok(NULL, " ")) field[count++] = token;
    return count;
}

static void run_command(char* line) {
    char* field[8];
    int count = split(line, field, 8);
    if (count == 0) return;
    if (strcmp(field[0], "create") == 0 && count == 7) {
        create_device(field + 1);
        return;
    }
    struct device* device = count >= 2 ? find_device(field[1]) : NULL;
    if (!device) {
        say("error no device for: %s", field[0]);
        return;
    }
    if (strcmp(field[0], "input") == 0 && count == 3) {
        input_command(device, field[2]);
        return;
    }
    if (strcmp(field[0], "flood") == 0 && count == 7) {
        flood_command(device, field + 1);
        return;
    }
    if (strcmp(field[0], "destroy") == 0 && count == 2) {
        destroy_device(device);
        return;
    }
    if (strcmp(field[0], "usb") == 0 && count == 2) {
        device->usb = 1;
        return;
    }
    if (strcmp(field[0], "reply") == 0 && count == 4) {
        reply_command(device, field + 1);
        return;
    }
    if (strcmp(field[0], "relays") == 0 && count == 4) {
        relays_command(device, field + 2);
        return;
    }
    if (strcmp(field[0], "feature") == 0 && count == 3) {
        feature_command(device, field[2]);
        return;
    }
    say("error unknown command %s", field[0]);
}

/* Takes the complete lines in the buffer; false at end of input. */
static int read_commands(char* buffer, size_t* used) {
    ssize_t n = read(STDIN_FILENO, buffer + *used, MAX_LINE - 1 - *used);
    if (n <= 0) return n < 0 && errno == EINTR;
    *used += (size_t)n;
    char *start = buffer, *end;
    while ((end = memchr(start, '\n', *used - (size_t)(start - buffer)))) {
        *end = '\0';
        run_command(start);
        start = end + 1;
    }
    *used -= (size_t)(start - buffer);
    memmove(buffer, start, *used);
    if (*used == MAX_LINE - 1) *used = 0; /* a line too long for us: dropped */
    return 1;
}

/* How long poll may sleep: until the next flood report is due. */
static int64_t wait_ns(int64_t now) {
    int64_t wait = -1;
    for (int i = 0; i < MAX_DEVICES; ++i) {
        struct flood* flood = &devices[i].flood;
        if (devices[i].fd < 0 || flood->remaining == 0) continue;
        int64_t left = flood->next_due_ns > now ? flood->next_due_ns - now : 0;
        if (wait < 0 || left < wait) wait = left;
    }
    return wait;
}

int main(void) {
    static char buffer[MAX_LINE];
    size_t used = 0;
    for (int i = 0; i < MAX_DEVICES; ++i) devices[i].fd = -1;
    say("ready");
    for (;;) {
        struct pollfd fds[MAX_DEVICES + 1] = {{.fd = STDIN_FILENO, .events = POLLIN}};
        for (int i = 0; i < MAX_DEVICES; ++i) fds[i + 1] = (struct pollfd){.fd = devices[i].fd, .events = POLLIN};
        int64_t wait = wait_ns(now_ns());
        struct timespec timeout = {wait / 1000000000, wait % 1000000000};
        if (ppoll(fds, MAX_DEVICES + 1, wait < 0 ? NULL : &timeout, NULL) < 0 && errno != EINTR) return 1;
        for (int i = 0; i < MAX_DEVICES; ++i)
            if (devices[i].fd >= 0 && fds[i + 1].fd == devices[i].fd && (fds[i + 1].revents & POLLIN))
                read_kernel_events(&devices[i]);
        int64_t now = now_ns();
        for (int i = 0; i < MAX_DEVICES; ++i)
            if (devices[i].fd >= 0) run_flood(&devices[i], now);
        if ((fds[0].revents & (POLLIN | POLLHUP)) && !read_commands(buffer, &used)) break;
    }
    for (int i = 0; i < MAX_DEVICES; ++i)
        if (devices[i].fd >= 0) destroy_device(&devices[i]);
    return 0;
}
