/* A QEMU TCG plugin that counts the guest instructions a program executes
 * under qemu-user and prints the total at exit ("insns: N" on QEMU's log,
 * standard error). Each translated block adds its instruction count to one
 * counter as it runs; a program with several threads may lose a few counts
 * to races between them, a single-threaded one is counted exactly.
 *
 * With the argument blocks=PATH it also counts each block's runs and writes
 * "address instructions" per block to PATH at exit, for a profile by
 * function (scripts/tablet-count --profile maps the addresses to symbols).
 *
 * QEMU ships no development header for plugins in Debian, so the few
 * declarations used are written here from QEMU's plugin interface as
 * qemu-user 7.2 exports it (plugin interface version 1). */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t; /* read by nothing here */
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op,
                                              void* ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs(const char* string);

#define EXPORT __attribute__((visibility("default")))

EXPORT int qemu_plugin_version = 1;

static uint64_t executed;

/* One translated block: where it starts, its size and how often it ran.
 * Blocks live in chunks that never move, since QEMU adds to their counters
 * through the pointers given at translation. */
struct block {
  uint64_t vaddr;
  uint64_t insns;
  uint64_t runs;
};
enum { kChunk = 4096 };
struct chunk {
  struct block blocks[kChunk];
  size_t used;
  struct chunk* next;
};
static struct chunk* chunks;
static const char* blocksPath;

static struct block* newBlock(void) {
  if (!chunks || chunks->used == kChunk) {
    struct chunk* c = calloc(1, sizeof *c);
    if (!c) return NULL;
    c->next = chunks;
    chunks = c;
  }
  return &chunks->blocks[chunks->used++];
}

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, n);
  if (!blocksPath) return;
  struct block* b = newBlock();
  if (!b) return;
  b->vaddr = qemu_plugin_tb_vaddr(tb);
  b->insns = n;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->runs, 1);
}

static void ended(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  char line[64];
  snprintf(line, sizeof line, "insns: %" PRIu64 "\n", executed);
  qemu_plugin_outs(line);
  if (!blocksPath) return;
  FILE* f = fopen(blocksPath, "w");
  if (!f) return;
  for (const struct chunk* c = chunks; c; c = c->next) {
    for (size_t i = 0; i < c->used; ++i) {
      const struct block* b = &c->blocks[i];
      if (b->runs) fprintf(f, "%" PRIx64 " %" PRIu64 "\n", b->vaddr, b->runs * b->insns);
    }
  }
  fclose(f);
}

EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                               char** argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "blocks=", 7) == 0) blocksPath = argv[i] + 7;
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
  qemu_plugin_register_atexit_cb(id, ended, NULL);
  return 0;
}
