// The input layer's part of start-up and shutdown.

#pragma once

namespace kestrune::InputSystem {

// Finds the pad, builds the platform input mapper and gives new game windows their modes.
void Initialize();
// Every mapper off, pending ones too.
void Shutdown();

}  // namespace kestrune::InputSystem
