// Tests of the run-time layer: paths.
