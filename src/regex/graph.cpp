// Placeholder: the position graph is being written.
