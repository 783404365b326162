// Tests of the run-time layer: convert.
