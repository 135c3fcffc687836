/* The boundary of the manifest transfer module (tevlora-manifest-transfer.so), which carries
   libcurl and its TLS libraries. Plain C types only: the module and the program share nothing
   but this header, so neither needs the other's C++ libraries or their versions. */
#ifndef TEVLORA_MANIFEST_TRANSFER_ABI_H
#define TEVLORA_MANIFEST_TRANSFER_ABI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One GET of the manifest. The module copies what it needs before the entry point returns. */
struct tevlora_manifest_request {
    const char* url;
    const char* ca_file; /* NULL or "": the system's trust store */
    const char* proxy;   /* libcurl's proxy setting; NULL or "": a direct connection */
    long timeout_ms;     /* one total limit for the whole exchange; must be positive */
    size_t max_body_bytes;
};

/* What kind of failure a transfer ended with. */
enum tevlora_manifest_failure {
    TEVLORA_MANIFEST_UNAVAILABLE = 1, /* the host, the network or the exchange did not deliver it */
    TEVLORA_MANIFEST_TOO_LARGE = 2,   /* the body was larger than max_body_bytes */
    TEVLORA_MANIFEST_SYSTEM = 3       /* the module could not run the transfer */
};

/* How the transfer ended. Valid only during the call of the completion. */
struct tevlora_manifest_outcome {
    const char* error; /* NULL on success, otherwise the failure's display text */
    int failure;       /* when error is set: an enum tevlora_manifest_failure */
    const char* body;  /* the body as received, when error is NULL */
    size_t body_size;
};

typedef void (*tevlora_manifest_done)(void* context,
                                      const struct tevlora_manifest_outcome* outcome);

/* Starts the transfer and returns at once. `done` runs exactly once, with `context`, on the
   module's own thread once everything the transfer opened is closed, or on the calling thread
   when no thread can be started. The exchange: a fresh client, the request headers "accept" and
   "cache-control" and no others of ours, HTTP/1.1, no redirects, the status checked as soon as
   the head is in (outside 200 to 299: "Update manifest is unavailable"), the body read chunk by
   chunk under `max_body_bytes` ("Update manifest is too large"). */
typedef void tevlora_start_manifest_transfer_fn(const struct tevlora_manifest_request* request,
                                                tevlora_manifest_done done, void* context);

#define TEVLORA_MANIFEST_TRANSFER_MODULE "tevlora-manifest-transfer.so"
#define TEVLORA_MANIFEST_TRANSFER_ENTRY "tevlora_start_manifest_transfer"

#ifdef __cplusplus
}
#endif

#endif
