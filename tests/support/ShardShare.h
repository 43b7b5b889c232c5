#pragma once

// How many of `total` runs shard `shard` of `shards` takes: an even share, the first shards one
// more each while a remainder lasts, so that the shards together take exactly `total`.
inline int shardShare(int total, int shard, int shards)
{
    return total / shards + (shard < total % shards ? 1 : 0);
}
