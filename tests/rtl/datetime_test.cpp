// Tests of the run-time layer: datetime.
