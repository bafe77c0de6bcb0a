// Placeholder translation unit until the engine has sources of its own; remove when others exist.
