// Tests of the run-time layer: ansistring.
