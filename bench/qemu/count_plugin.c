/*
 * Counts the guest instructions that one thread executes between a call of
 * countingStarts() and a call of countingEnds(), for a program run under
 * qemu's user-mode emulator:
 *
 *   qemu-aarch64 -plugin ./count_plugin.so program ...
 *
 * It prints "instructions: N" when the program ends. qemu counts whole
 * translation blocks, which is exact for code that runs to the end of each
 * block, as drawing code does. Only the few entry points of qemu's plugin
 * interface that this needs are declared here; the interface is plain C, and
 * its version 1 is what qemu 7 speaks.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
struct qemu_info_t;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };

typedef void (*tb_translated_fn)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*tb_executed_fn)(unsigned int vcpu_index, void *userdata);
typedef void (*at_exit_fn)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, tb_translated_fn cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb *tb, tb_executed_fn cb,
                                          enum qemu_plugin_cb_flags flags, void *userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
const char *qemu_plugin_insn_symbol(const struct qemu_plugin_insn *insn);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, at_exit_fn cb, void *userdata);
void qemu_plugin_outs(const char *string);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

enum { kPlain, kStart, kEnd };
enum { kMaxThreads = 1024 };

struct Block {
    uint64_t instructions;
    int kind;
};

/* Each emulated thread touches only its own slot. */
static int counting[kMaxThreads];
static uint64_t counted[kMaxThreads];
static uint64_t result;
static int ended;

static void executed(unsigned int vcpu, void *userdata) {
    const struct Block *block = userdata;
    if (vcpu >= kMaxThreads) return;
    if (block->kind == kStart) {
        counting[vcpu] = 1;
        counted[vcpu] = 0;
    } else if (block->kind == kEnd && counting[vcpu]) {
        counting[vcpu] = 0;
        result = counted[vcpu];
        ended = 1;
    } else if (counting[vcpu]) {
        counted[vcpu] += block->instructions;
    }
}

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    struct Block *block = malloc(sizeof *block); /* lives as long as the block may run */
    if (!block) return;
    block->instructions = qemu_plugin_tb_n_insns(tb);
    block->kind = kPlain;
    const char *symbol = block->instructions ? qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0)) : NULL;
    if (symbol && strcmp(symbol, "countingStarts") == 0) block->kind = kStart;
    if (symbol && strcmp(symbol, "countingEnds") == 0) block->kind = kEnd;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, executed, QEMU_PLUGIN_CB_NO_REGS, block);
}

static void finished(qemu_plugin_id_t id, void *userdata) {
    (void)id;
    (void)userdata;
    char line[64];
    if (ended) {
        snprintf(line, sizeof line, "instructions: %llu\n", (unsigned long long)result);
    } else {
        snprintf(line, sizeof line, "instructions: none (no countingEnds)\n");
    }
    qemu_plugin_outs(line);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t *info,
                                                               int argc, char **argv) {
    (void)info;
    (void)argc;
    (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, NULL);
    return 0;
}
