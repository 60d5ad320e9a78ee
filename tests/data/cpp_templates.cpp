// A small C++ firmware whose symbols have the long mangled names that
// namespaces and template arguments give: lines of its nm -l -n listing
// run past 249 characters.
#include <stdint.h>

namespace firmware_platform_abstraction_layer {
namespace peripheral_drivers_for_serial_communication {

// The capacity is a template argument, so each instantiation is a distinct type with its own
// storage size. head is where the next byte is written and tail where the next byte is read, and
// the buffer is empty when the two are equal.
template <typename RegisterBlockDescription, unsigned BufferCapacityInBytes, typename LockingPolicyForSharedAccess>
struct BufferedTransmitterWithInterruptDrivenFlowControl {
    uint8_t storage[BufferCapacityInBytes];
    unsigned head, tail;
};

struct UniversalAsynchronousReceiverTransmitterNumberThreeRegisters {};
struct InterruptMaskingCriticalSectionLockingPolicy {};
struct NoLockingPolicyBecauseSingleThreadedContext {};

using ConsoleTransmitter =
    BufferedTransmitterWithInterruptDrivenFlowControl<UniversalAsynchronousReceiverTransmitterNumberThreeRegisters, 64,
                                                      InterruptMaskingCriticalSectionLockingPolicy>;
using TelemetryTransmitter =
    BufferedTransmitterWithInterruptDrivenFlowControl<UniversalAsynchronousReceiverTransmitterNumberThreeRegisters, 32,
                                                      NoLockingPolicyBecauseSingleThreadedContext>;

ConsoleTransmitter console_transmitter_instance;
TelemetryTransmitter telemetry_transmitter_instance;

namespace {

// Local functions: nm lists them with a lower-case t.
__attribute__((noinline)) unsigned advance_index_within_circular_buffer_of_console_transmitter(
    const ConsoleTransmitter& transmitter, unsigned index) {
    // sizeof storage is 64 for this type, so an index of 63 wraps to 0 and the result always stays
    // within the storage array.
    return (index + 1) % sizeof transmitter.storage;
}

// The same step for the 32-byte buffer: 31 advances to 0.
__attribute__((noinline)) unsigned advance_index_within_circular_buffer_of_telemetry_transmitter(
    const TelemetryTransmitter& transmitter, unsigned index) {
    return (index + 1) % sizeof transmitter.storage;
}

}  // namespace

// One slot always stays empty so that a full buffer can be told from an empty one, so 64 bytes of
// storage hold at most 63 queued bytes. When full it returns false and leaves the buffer
// unchanged.
__attribute__((noinline)) bool enqueue_byte_for_transmission(ConsoleTransmitter& transmitter, uint8_t value) {
    unsigned next = advance_index_within_circular_buffer_of_console_transmitter(transmitter, transmitter.head);
    if (next == transmitter.tail)
        return false;
    transmitter.storage[transmitter.head] = value;
    transmitter.head = next;
    return true;
}

// The 32-byte buffer holds at most 31 bytes, so the 26 letters main queues all fit.
__attribute__((noinline)) bool enqueue_byte_for_transmission(TelemetryTransmitter& transmitter, uint8_t value) {
    unsigned next = advance_index_within_circular_buffer_of_telemetry_transmitter(transmitter, transmitter.head);
    if (next == transmitter.tail)
        return false;
    transmitter.storage[transmitter.head] = value;
    transmitter.head = next;
    return true;
}

// Writes each queued byte, oldest first, to the same fifo word and advances tail until it meets
// head. The count returned is 0 for an empty buffer.
__attribute__((noinline)) int drain_pending_bytes_into_hardware_fifo(ConsoleTransmitter& transmitter,
                                                                     volatile uint32_t* fifo) {
    int sent = 0;
    while (transmitter.tail != transmitter.head) {
        *fifo = transmitter.storage[transmitter.tail];
        transmitter.tail = advance_index_within_circular_buffer_of_console_transmitter(transmitter, transmitter.tail);
        ++sent;
    }
    return sent;
}

}  // namespace peripheral_drivers_for_serial_communication
}  // namespace firmware_platform_abstraction_layer

namespace drv = firmware_platform_abstraction_layer::peripheral_drivers_for_serial_communication;

extern "C" int main() {
    volatile uint32_t fifo;
    // Starting from empty buffers, the 26 letters 'a' to 'z' fill neither buffer, so main returns
    // 26 from the drain.
    for (uint8_t c = 'a'; c <= 'z'; ++c) {
        drv::enqueue_byte_for_transmission(drv::console_transmitter_instance, c);
        drv::enqueue_byte_for_transmission(drv::telemetry_transmitter_instance, c);
    }
    return drv::drain_pending_bytes_into_hardware_fifo(drv::console_transmitter_instance, &fifo);
}

extern "C" void Reset_Handler() {
    main();
    for (;;) {
    }
}
