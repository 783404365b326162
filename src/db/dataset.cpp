// placeholder while the data-access layer is written.
