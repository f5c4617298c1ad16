"""The reference for bench/cutout.sh: background removal through OpenCV's
own Python binding (python3-opencv) with the same model, the same input
(the picture stretched to 1024 x 1024, (value / 255 - 0.5) per channel), the
same alpha (answers within 0.04 of either end taken as certain, the mask
scaled up bilinearly) and a PNG at libvips' default compression.

    /usr/bin/python3 bench/cutout_reference.py MODEL OUT_FOLDER PICTURE...
"""
import os
import sys

import cv2
import numpy as np

model, folder, pictures = sys.argv[1], sys.argv[2], sys.argv[3:]
net = cv2.dnn.readNetFromONNX(model)
output = net.getUnconnectedOutLayersNames()[0]
for path in pictures:
    picture = cv2.imread(path, cv2.IMREAD_COLOR)  # upright, as its Exif orientation says
    height, width = picture.shape[:2]
    net.setInput(cv2.dnn.blobFromImage(picture, 1 / 255, (1024, 1024), (127.5, 127.5, 127.5), swapRB=True))
    answer = net.forward(output)[0, 0]
    alpha = np.clip((answer - 0.04) * (255 / 0.92), 0, 255).round().astype(np.uint8)
    alpha = cv2.resize(alpha, (width, height), interpolation=cv2.INTER_LINEAR)
    name = os.path.splitext(os.path.basename(path))[0] + "-cutout.png"
    cv2.imwrite(os.path.join(folder, name), np.dstack([picture, alpha]), [cv2.IMWRITE_PNG_COMPRESSION, 6])
