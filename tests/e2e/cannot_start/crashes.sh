#!/bin/sh
# A build that crashes before it shows a window.
kill -SEGV $$
