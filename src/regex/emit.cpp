// Placeholder: the automaton emitter is being written.
