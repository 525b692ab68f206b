// Start-up and clean-up of the client library: the first and the last
// thing every program and shared library runs.
#pragma once

// The start-up and clean-up steps of a layer above the runtime, which the
// program's start-up registers before zqCoreInit (the runtime knows no layer
// above it). Any step may be null.
struct zqCoreLayerSteps {
    void (*init)();        // after the pool table, before the message object
    void (*terminate)();   // first thing of the clean-up, messages still there
    void (*destroy)();     // after the message object is gone
};
// The layers' slots, in start-up order (clean-up takes each step in the
// same order: communication, then file access).
enum zqCoreLayer : int { ZQ_LAYER_COMM = 0, ZQ_LAYER_FILES = 1, ZQ_LAYER_COUNT = 2 };
// Keeps a copy of steps (null: the layer has none) for the layer's slot.
void zqCoreSetLayerSteps(zqCoreLayer layer, const zqCoreLayerSteps* steps);

// Heap statics, pool table, the registered layers' steps (communication
// table, mutex hooks), and the message object (messages to standard output
// until a program installs hooks); 0, or RC_NO_MEMORY when the message
// object cannot be made. Called before any allocation.
int zqCoreInit();
// The reverse: afterwards every block of the library's heap is gone; 0.
int zqCoreCleanUp();
