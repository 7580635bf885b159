export function RefreshButton({ loading, onRefresh }: { loading: boolean; onRefresh: () => void }) {
  return (
    <button type="button" className="refresh-button" disabled={loading} onClick={onRefresh}>
      <span className={loading ? 'refresh-sign turning' : 'refresh-sign'}>↻</span>
      <span>Refresh</span>
    </button>
  );
}
