# Cost over time of one run, drawn from frame_trace's CSV and its running medians (table.py):
#   gnuplot -e "raw='frames.csv'; smooth='frames_median.csv'; png='frames.png'" frames.gnuplot
# Columns: frame, contacts, then poll, clear, collide, step, empty, draw, swap, sleep, frame (ms).
# The frame axis is logarithmic so that the fall (frames 50 to 300) gets room beside the long
# settled run; frame 0 is drawn at 1.
set datafile separator ','
set terminal pngcairo size 1200,900 font 'DejaVu Sans,11'
set output png
set multiplot layout 2,1 title 'Pelmora: cost of each frame over the first 3,000 frames (seed 1, llvmpipe on Xvfb)'
set key outside right top vertical
set grid xtics mxtics ytics
set logscale x
set xrange [1:3000]
set xtics (1, 3, 10, 30, 60, 100, 200, 300, 1000, 2000, 3000)
set lmargin 10
set rmargin 34
f(x) = x < 1 ? 1 : x

set title 'Whole frame, stacked (running median over 15 frames)'
set ylabel 'ms per frame'
set yrange [0:*]
set style fill solid 0.85 noborder
plot smooth using (f($1)):($3+$4+$5+$6+$7+$8+$9+$10) skip 1 with filledcurves x1 lc rgb '#9ecae1' title 'sleep (1 ms asked)', \
     '' using (f($1)):($3+$4+$5+$6+$7+$8+$9) skip 1 with filledcurves x1 lc rgb '#fdae6b' title 'swap', \
     '' using (f($1)):($3+$4+$5+$6+$7+$8) skip 1 with filledcurves x1 lc rgb '#e6550d' title 'clear, draw, glFinish', \
     '' using (f($1)):($3+$5+$6+$7) skip 1 with filledcurves x1 lc rgb '#31a354' title 'physics: collide, step, empty', \
     '' using (f($1)):3 skip 1 with filledcurves x1 lc rgb '#636363' title 'message poll'

set title 'Physics alone, and the contacts that drive it (dots: single frames)'
set ylabel 'µs per frame'
set y2label 'contacts'
set y2tics
set ytics nomirror
set yrange [0:400]
set y2range [0:100]
set xlabel 'frame (log scale)'
plot raw using (f($1)):($6*1000) skip 1 with dots lc rgb '#a1d99b' notitle, \
     raw using (f($1)):($5*1000) skip 1 with dots lc rgb '#9ecae1' notitle, \
     smooth using (f($1)):($6*1000) skip 1 with lines lw 2 lc rgb '#31a354' title 'dWorldStep', \
     smooth using (f($1)):($5*1000) skip 1 with lines lw 2 lc rgb '#3182bd' title 'dSpaceCollide', \
     raw using (f($1)):2 skip 1 axes x1y2 with steps lw 2 lc rgb 'black' title 'contacts (right axis)'
unset multiplot
