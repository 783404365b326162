// Tests of the run-time layer: textfile.
