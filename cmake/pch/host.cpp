// Builds nothing of its own: the target around it precompiles the shared
// headers for every other target.
